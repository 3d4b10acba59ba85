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
//
// The look-ups of the constants and documents can run on a thread of their
// own while the journal and the other files are copied
// (StartFindingDocuments): the copying does not use the engine, and the
// look-ups use it alone until the constants or documents are copied.
#ifndef ZEB_ROLLUP_CARRIED_JOURNAL_H_
#define ZEB_ROLLUP_CARRIED_JOURNAL_H_

#include <cstdint>
#include <exception>
#include <string>
#include <thread>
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
  CarriedJournal() = default;
  // Waits for the look-ups started (StartFindingDocuments).
  ~CarriedJournal();
  // Moved only while no look-ups run.
  CarriedJournal(CarriedJournal&&) = default;
  CarriedJournal& operator=(CarriedJournal&&) = default;

  // Starts the notes of an analysis of the open journal of `records`
  // records (as its header counts them); earlier notes go.
  void Begin(uint32_t records);
  // Notes the current operation of the analysis pass (`operation` positioned
  // on it, its members loaded) for a roll-up to `rollUpDate`.
  void Note(const OperationRecord& operation, CDate rollUpDate);
  // The same for an operation read ahead: record `record`, dated `date`,
  // of `kind`, whose bytes as read are `bytes`.
  void Note(int32_t record, CDate date, char kind, const char* bytes, CDate rollUpDate);
  // Ends the notes: the journal was read to its end.
  void End();
  // The notes of a whole analysis are there: the journal can travel filtered.
  bool ready() const { return ready_; }
  // Forgets the notes: the journal travels whole. Waits for the look-ups
  // started first, and drops what they found or threw.
  void Forget();

  // Starts the look-ups of the constants and documents that stay on a
  // thread of their own, when the notes are ready and nothing was looked up
  // yet; without a thread they are made when first wanted, as without this
  // call. Until Copy of the constants or documents, ReleaseNotes, Forget or
  // AwaitDocuments, the caller must not use the engine: the look-ups read
  // the existing base's tables through it.
  void StartFindingDocuments();
  // Waits for the look-ups started, if any; an error they met (an engine
  // exception) is thrown on here when `rethrow` is set, and dropped
  // otherwise.
  void AwaitDocuments(bool rethrow = true);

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
  // stays; a later Copy is refused. Waits for the look-ups first
  // (AwaitDocuments).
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
  // The look-ups started by StartFindingDocuments, and what they threw.
  std::thread finder_;
  std::exception_ptr finderFailure_;
};

#endif  // ZEB_ROLLUP_CARRIED_JOURNAL_H_
