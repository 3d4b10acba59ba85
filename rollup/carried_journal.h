// CarriedJournal: the journal carried into the new base filtered, instead of
// copied whole and then cut down by deleting old operations and packing.
//
// The analysis pass over the existing journal notes which records stay (the
// operations dated on or after the roll-up date) and which of those that go
// are document operations: two bits a record, whatever else the journal
// holds. The copy then writes only the records that stay, in their order,
// with the header a pack leaves; the indexes are built over them when the
// new base is opened. The constants and the documents travel the same way:
// a walk over the existing journal's index 0 (still open while the files are
// carried) meets the operations that went in the order of the deletion pass,
// reads the document code of each document operation among them, and finds
// by the same look-ups the records that deleting its documents would delete;
// those are left behind. No list of the operations or codes is kept. The new
// base's files are those the copy, the deletion and the pack give.
#ifndef ZEB_ROLLUP_CARRIED_JOURNAL_H_
#define ZEB_ROLLUP_CARRIED_JOURNAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rollup/base_files.h"
#include "rollup/job_ui.h"
#include "runtime/date.h"

class OperationRecord;
class PassFreezer;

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
  // Lets go of the notes by record once the files are carried: what the
  // steps after the carry ask (ready, carried, dropped, DocumentCodes)
  // stays; a later Copy is refused.
  void ReleaseNotes();
  // Whether `table` came over filtered: the deletion step leaves it alone.
  bool carried(CarriedTable table) const { return carried_[static_cast<int>(table)]; }

  // The codes (document kind and number) of the documents of the document
  // operations that went, in the order of the journal's index 0, for the
  // deletion step of a constants or documents table that came over whole:
  // collected while it was carried (empty when none did).
  const std::vector<std::string>& DocumentCodes() const { return codes_; }
  // The number of operations that went.
  int32_t dropped() const { return dropped_; }

 private:
  // The records of the constants and documents tables that stay.
  void FindDocumentRecords();
  // `visit(operation)` for each document operation that went (its date and
  // document loaded), in the order of the existing journal's index 0: in
  // record order when the analysis found their keys rising with their
  // record numbers, else by a walk over the index, the first dropped()
  // entries of which must be the operations that went, each once. False
  // when they are not (the journal is not the one noted), when such an
  // operation no longer reads as one, or when `visit` fails.
  // The walk works under `freezer`, of the journal at least.
  template <typename Visit>
  bool WalkDocumentCodes(PassFreezer& freezer, Visit&& visit) const;
  // Collects the codes for the deletion step, once; false when the walk
  // failed.
  bool CollectDocumentCodes();

  CDate rollUpDate_;
  std::vector<bool> kept_;              // by record number - 1
  std::vector<bool> droppedDocuments_;  // document operations that went, likewise
  uint32_t keptCount_ = 0;
  uint32_t droppedDocumentCount_ = 0;
  // The keys of those, in index 0, rise with their record numbers; the
  // last one met, while the analysis runs.
  bool documentsInRecordOrder_ = true;
  std::string key_;
  std::string lastKey_;
  int32_t dropped_ = 0;
  bool ready_ = false;
  bool noted_ = true;  // every operation met was one the header counts
  // Of the constants and the documents, by record number - 1; empty until
  // looked up, or when the look-ups met a record the header does not count.
  std::vector<bool> keptConstants_;
  std::vector<bool> keptDocuments_;
  bool documentsFound_ = false;
  bool notesReleased_ = false;
  std::vector<std::string> codes_;
  bool codesCollected_ = false;
  bool carried_[3] = {false, false, false};
};

#endif  // ZEB_ROLLUP_CARRIED_JOURNAL_H_
