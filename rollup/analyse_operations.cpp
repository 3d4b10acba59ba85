#include "rollup/analyse_operations.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/data_dictionary.h"
#include "engine/engine_codes.h"
#include "engine/rec_addr.h"
#include "engine/store_obj.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "model/totals_record.h"
#include "rollup/balances_from_totals.h"
#include "rollup/job_values.h"
#include "rollup/pass_freezer.h"
#include "rollup/process_operations.h"
#include "rollup/progress_text.h"
#include "runtime/parallel_tasks.h"
#include "runtime/task_crew.h"
#include "xbase/dbf_file.h"

namespace {

constexpr std::string_view kAnalysing = "Анализ операций: ";
constexpr std::string_view kRemovedOperations = "Существуют удаленные операции!";

// An opening-balance operation of an earlier roll-up: its text begins with
// the opening-balance text of its own date. `whole` holds the operation
// with its text.
bool OpensWithBalance(const OperationRecord& whole) {
  const std::string opening = OpeningBalanceText(whole.m_date);
  return whole.m_text.compare(0, opening.size(), opening) == 0;
}

// The same for the operation `operation` stands on, which holds its date
// only; `whole` reads the record with its text.
bool IsOpeningBalance(OperationRecord& operation, OperationRecord& whole) {
  CRecAddr address(&operation);
  return whole.Goto(address, 1) && OpensWithBalance(whole);
}

// The sets of balances that the processing after the analysis can ask for:
// every entry, unless the job goes by totals already; and the entries of the
// quarter of the balance date, which a job by totals adds to the totals when
// that date does not end its quarter.
void GatherBalances(const RollUpJob& job, EntryPosting& posting) {
  if (!job.wrap.ByTotals) {
    posting.Gather(CDate());
  }
  if (!BalanceDateEndsQuarter(job.values)) {
    posting.Gather(job.values.balanceDate.BegOfQuarter());
  }
}

struct JournalScan {
  CDate earliest;                  // of the operations that a document did not make
  bool opensWithBalances = false;  // opening balances lie on that date
  bool complete = true;            // the pass reached the journal's end
};

// The records of a run read ahead, checked and loaded on a crew of
// threads in parts, each part by an operation record of its own, while the
// pass meets the records of the parts already loaded.
class RunLoader {
 public:
  // For the records of `table`, posted by `posting`.
  RunLoader(CTable* table, const EntryPosting& posting)
      : table_(table), posting_(posting), crew_(TaskThreads()) {}

  // Starts checking and loading the records of `run`, which must stay as
  // it is until Finish; the number of parts.
  size_t Start(CRecordRun& run) {
    run_ = &run;
    entries_.resize(run.size());
    parts_ = (run.size() + kPart - 1) / kPart;
    while (records_.size() < parts_) {
      records_.push_back(std::make_unique<OperationRecord>(table_));
      records_.back()->LoadOnly(OperationFields::kDateAndDocument);
    }
    loaded_.resize(parts_);
    crew_.Start(parts_, load_);
    return parts_;
  }

  // The first record of part `part` and the one after its last.
  size_t PartBegin(size_t part) const { return part * kPart; }
  size_t PartEnd(size_t part) const { return std::min(run_->size(), (part + 1) * kPart); }

  // Waits for part `part`: the end of its records that are read and, when
  // live, passed their checks and are loaded, before the first that did
  // not (or every record of the part, when its read failed).
  size_t Await(size_t part) {
    if (!crew_.Await(part)) {
      crew_.Finish();  // throws what the part threw
    }
    return loaded_[part];
  }
  // Waits for every part; the run may change after.
  void Finish() { crew_.Finish(); }

  const EntryMembers& entry(size_t n) const { return entries_[n]; }

 private:
  // Records a part: small enough for the pass to start on the first part
  // soon and to meet loaded records while the crew loads the others.
  static constexpr size_t kPart = 32;

  void LoadPart(size_t part) {
    OperationRecord& record = *records_[part];
    const size_t end = PartEnd(part);
    size_t n = PartBegin(part);
    // Each thread reads the bytes of its own parts.
    if (!run_->ReadPart(n, end)) {
      loaded_[part] = n;
      return;
    }
    for (; n < end; ++n) {
      if (run_->deleted(n)) {
        continue;
      }
      if (!record.LoadFromRecord(run_->record(n))) {
        break;
      }
      // The sides and sums of the entries that are posted only.
      if (posting_.Takes(record.m_kind, record.m_date)) {
        record.LoadMoreFrom(OperationFields::kSidesAndSums, run_->record(n));
      }
      entries_[n] = EntryMembers::Of(record);
    }
    loaded_[part] = n;
  }

  CTable* table_;
  const EntryPosting& posting_;
  CRecordRun* run_ = nullptr;
  size_t parts_ = 0;
  std::vector<std::unique_ptr<OperationRecord>> records_;  // one a part
  std::vector<size_t> loaded_;                             // by part: see Await
  std::vector<EntryMembers> entries_;
  const std::function<void(size_t)> load_ = [this](size_t part) { LoadPart(part); };
  // Last: its threads end before what they work on goes.
  TaskCrew crew_;
};

// The pass of the analysis over the journal in record order. Between two
// refreezes the records are read ahead in one run, checked and loaded on a
// crew of threads and then met one by one in their order, as if each move
// had read it: every sum is added in the same order, and every message and
// progress text comes at the same place. The moves themselves read what
// stopped a run (the first record that fails its checks, one that cannot
// be read, the end of the journal), so that they report it as they always
// do, under the same freeze.
class JournalScanner {
 public:
  explicit JournalScanner(RollUpJob& job)
      : job_(job),
        freezer_(theDictionary, {kOperationsTable, kAccountsTable}),
        table_(theDictionary.GetTable(kOperationsTable)),
        operation_(table_, nullptr, freezer_.get()),
        whole_(table_, nullptr, freezer_.get()),
        posting_(job.wrap.RollUpDate, freezer_.get()),
        loader_(table_, posting_) {
    operation_.LoadOnly(OperationFields::kDateAndDocument);
    GatherBalances(job, posting_);
  }

  // The pass ends at the journal's end only. When the record it stood on
  // is gone (another program deleted it between two refreezes), the move
  // finds no record to go on from and the records after it stay unread:
  // balances and notes over part of the journal must not be used. Reported
  // as the engine reports a table it cannot go on with.
  bool LostItsPlace() {
    if (counter_ == 0 || operation_.m_nLastError != TE_NO_RECORD) {
      return false;
    }
    if (CDataDictionary* dictionary = table_->m_pDictionary;
        dictionary != nullptr && dictionary->m_pfnErrorHandler != nullptr) {
      dictionary->m_pfnErrorHandler(table_, TE_NO_RECORD);
    }
    return true;
  }

  JournalScan Scan() {
    job_.journal.Begin(table_->m_pOpenState->data->record_count());
    total_ = operation_.GetRecordCount();
    for (bool positioned = operation_.Goto(NC_FIRST, 1); positioned;
         positioned = MeetRuns() && operation_.Goto(NC_NEXT, 1)) {
      MeetMoved();
      freezer_.RefreezeEvery(counter_);
    }
    if (LostItsPlace()) {
      scan_.complete = false;
      return scan_;
    }
    job_.journal.End();
    ShowFinalCounter(job_.ui, kAnalysing, counter_, total_);
    job_.wrap.Facts.counts.operations = counter_;
    job_.wrap.Facts.counts.operationsCarried = later_;
    if (posting_.gathering()) {
      job_.analysedBalances = std::make_shared<PostedBalances>(posting_.Take(counter_, total_));
    }
    return scan_;
  }

 private:
  // The record a move reached, its date and document loaded.
  void MeetMoved() {
    ++counter_;
    ShowCounterEvery(job_.ui, kAnalysing, counter_, total_);
    // Before `whole_` moves: the posting loads more of the record read.
    posting_.Post(operation_);
    NoteDateAndKind(operation_.m_date, operation_.m_kind,
                    [this] { return IsOpeningBalance(operation_, whole_); });
    job_.journal.Note(operation_, job_.wrap.RollUpDate);
  }

  // Record `n` of the run, loaded into `entry`.
  void MeetRead(const CRecordRun& run, size_t n, const EntryMembers& entry) {
    ++counter_;
    ShowCounterEvery(job_.ui, kAnalysing, counter_, total_);
    posting_.Post(entry);
    NoteDateAndKind(entry.date, entry.kind, [&] {
      return whole_.LoadFromRecord(run.record(n)) && OpensWithBalance(whole_);
    });
    job_.journal.Note(run.number(n), entry.date, entry.kind, run.record(n), job_.wrap.RollUpDate);
  }

  template <typename OpeningTest>
  void NoteDateAndKind(CDate date, char kind, OpeningTest&& opensWithBalance) {
    if (date >= job_.wrap.RollUpDate) {
      job_.wrap.LaterOperations = true;
      ++later_;
    }
    if (kind == 'D') {
      return;
    }
    if (scan_.earliest.IsEmpty() || date < scan_.earliest) {
      scan_.earliest = date;
      scan_.opensWithBalances = opensWithBalance();
    } else if (date == scan_.earliest && !scan_.opensWithBalances) {
      scan_.opensWithBalances = opensWithBalance();
    }
  }

  // The runs up to the next refreeze and on, as long as they end there;
  // then the next move is the engine's. False when the pass ends here.
  bool MeetRuns() {
    for (;;) {
      const int32_t wanted = kRefreezeEvery - counter_ % kRefreezeEvery;
      if (!operation_.ReadAheadInRecords(wanted, run_, 1)) {
        return false;
      }
      // The parts in their order, up to the first record that could not be
      // read or fails its checks.
      const size_t parts = loader_.Start(run_);
      size_t loaded = 0;
      size_t met = 0;
      size_t last = 0;  // the last record met
      for (size_t part = 0; part < parts && loaded == loader_.PartBegin(part); ++part) {
        loaded = loader_.Await(part);
        for (size_t n = loader_.PartBegin(part); n < loaded; ++n) {
          if (!run_.deleted(n)) {
            MeetRead(run_, n, loader_.entry(n));
            ++met;
            last = n;
          }
        }
      }
      loader_.Finish();
      if (met > 0) {
        // The next run, or move, goes on from there.
        if (!operation_.GotoReadAhead(run_, last, 1)) {
          return false;
        }
        freezer_.RefreezeEvery(counter_);
      }
      // What stopped the run, and a run of deleted records only, are the
      // next move's.
      if (met == 0 || loaded < run_.size() || static_cast<int32_t>(run_.size()) < wanted) {
        return true;
      }
    }
  }

  RollUpJob& job_;
  PassFreezer freezer_;
  CTable* table_;
  OperationRecord operation_;
  // Read whole only where an earliest operation may open with balances.
  OperationRecord whole_;
  EntryPosting posting_;
  // Before the loader, whose crew reads it until it ends.
  CRecordRun run_;
  RunLoader loader_;
  JournalScan scan_;
  int64_t total_ = 0;
  int32_t counter_ = 0;
  int64_t later_ = 0;  // dated on or after the roll-up date
};

// The earliest date of an operation that a document did not make (empty
// when there is none), and whether the journal begins there with the
// opening balances of an earlier roll-up; sets the later-operations flag on
// the way.
JournalScan ScanJournal(RollUpJob& job) {
  JournalScanner scanner(job);
  return scanner.Scan();
}

bool HasSums(const TotalsRecord& totals) {
  return totals.m_sums[0] != 0 || totals.m_sums[1] != 0 || totals.m_sums[2] != 0;
}

}  // namespace

bool AnalyseOperations(RollUpJob& job) {
  const JournalScan scan = ScanJournal(job);
  if (!scan.complete) {
    return false;
  }
  job.earliestOperation = scan.earliest;
  job.openingBalancesDate = scan.opensWithBalances ? scan.earliest : CDate();
  // A base rolled up before explains its balances from its opening
  // balances on: the totals of the quarters before them are its history,
  // not operations removed from its journal.
  if (scan.opensWithBalances) {
    return true;
  }
  const std::string period = scan.earliest.Format(CDate::DF_PERIOD);
  CTable* table = theDictionary.GetTable(kTotalsTable);
  TotalsRecord totals(table, table->GetIndex(kTotalsKeyIndex), nullptr);
  for (bool positioned = totals.Goto(NC_FIRST, 1); positioned && totals.m_period < period;
       positioned = totals.Goto(NC_NEXT, 1)) {
    if (HasSums(totals)) {
      job.ui.MessageBox(kRemovedOperations, MessageButtons::MB_OK);
      job.wrap.ByTotals = true;
      break;
    }
  }
  return true;
}
