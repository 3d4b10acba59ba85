// CarriedJournal: the journal carried into the new base filtered, instead of
// copied whole and then cut down by deleting old operations and packing.
//
// The analysis pass over the existing journal notes which records stay (the
// operations dated on or after the roll-up date) and, of the document
// operations that go, the document each one names and its place in the
// journal's index 0. The copy then writes only the records that stay, in
// their order, with the header a pack leaves; the indexes are built over
// them when the new base is opened. The constants and the documents travel
// the same way: the records that the deletion of the documents of the
// operations that went would delete (in the order in which the deletion
// pass over index 0 would meet them) are found by the same look-ups in the
// existing base, still open while the files are carried, and left behind.
// The new base's files are those the copy, the deletion and the pack give.
#ifndef ZEB_ROLLUP_CARRIED_JOURNAL_H_
#define ZEB_ROLLUP_CARRIED_JOURNAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rollup/base_files.h"
#include "rollup/job_ui.h"
#include "runtime/date.h"

class OperationRecord;

// The tables that travel filtered.
enum class CarriedTable { kJournal, kConstants, kDocuments };

class CarriedJournal {
 public:
  // Starts the notes of an analysis of the open journal of `records`
  // records (as its header counts them); earlier notes go.
  void Begin(uint32_t records);
  // Notes the current operation of the analysis pass (`operation` positioned
  // on it, its members loaded) for a roll-up to `rollUpDate`.
  void Note(const OperationRecord& operation, CDate rollUpDate);
  // Ends the notes: the journal was read to its end.
  void End();
  // The notes of a whole analysis are there: the journal can travel filtered.
  bool ready() const { return ready_; }
  // Forgets the notes: the journal travels whole.
  void Forget();

  // Writes the records of `table`'s data file `source` that stay to
  // `target` (created or truncated), as deleting the others and packing
  // would leave the file, and starts its write-back (CopyKeptRecords). The
  // constants and documents are looked up in the tables of the existing
  // base, which must be open. A source that is not the file noted (its
  // header counts other records) is refused with kCannotOpen before the
  // target is touched; a read or write error shows "Не скопирован файл "
  // and the source path (kNotCopied).
  CopyOutcome Copy(JobUi& ui, CarriedTable table, const std::string& source,
                   const std::string& target);
  // Whether `table` came over filtered: the deletion step leaves it alone.
  bool carried(CarriedTable table) const { return carried_[static_cast<int>(table)]; }

  // The codes (document kind and number) of the documents of the document
  // operations that went, in the order of the journal's index 0.
  std::vector<std::string> DocumentCodes() const;
  // The number of operations that went.
  int32_t dropped() const { return dropped_; }

 private:
  // The records of the constants and documents tables that stay.
  void FindDocumentRecords();

  struct DocumentOperation {
    std::string key;  // the operation's key in index 0
    int32_t record = 0;
    std::string code;
  };

  std::vector<bool> kept_;  // by record number - 1
  uint32_t keptCount_ = 0;
  int32_t dropped_ = 0;
  std::vector<DocumentOperation> documents_;
  bool ready_ = false;
  bool noted_ = true;  // every operation met was one the header counts
  // Of the constants and the documents, by record number - 1; empty until
  // looked up, or when the look-ups met a record the header does not count.
  std::vector<bool> keptConstants_;
  std::vector<bool> keptDocuments_;
  bool documentsFound_ = false;
  bool carried_[3] = {false, false, false};
};

#endif  // ZEB_ROLLUP_CARRIED_JOURNAL_H_
