#include "rollup/self_check.h"

#include <sys/stat.h>

#include <functional>
#include <latch>
#include <memory>
#include <vector>

#include "engine/data_dictionary.h"
#include "model/base_globals.h"
#include "model/table_numbers.h"
#include "rollup/close_information_base.h"
#include "rollup/journal_comparison.h"
#include "rollup/proof_balances.h"
#include "rollup/proof_carried.h"
#include "rollup/proof_chart.h"
#include "rollup/proof_opening.h"
#include "rollup/proof_table_scan.h"
#include "rollup/tag_agreement.h"
#include "runtime/ansi_literal.h"
#include "runtime/code_page.h"
#include "runtime/parallel_tasks.h"

namespace {

constexpr const char* kDictionaryFile = "zebwrap.dd";
constexpr std::string_view kFailed = "Проверка новой информационной базы не пройдена!";

void Append(const ProofFindings& part, ProofFindings& all) {
  for (const std::string& text : part.listed) {
    all.Add(text);
  }
  all.count += part.count - static_cast<int64_t>(part.listed.size());
}

// The dictionary the check reads the tables' files and columns by, open
// for the length of the check.
class DictionaryHold {
 public:
  DictionaryHold() : open_(theDictionary.IsOpen() || theDictionary.Open(kDictionaryFile)) {}
  ~DictionaryHold() { theDictionary.Close(); }
  DictionaryHold(const DictionaryHold&) = delete;
  DictionaryHold& operator=(const DictionaryHold&) = delete;
  bool open() const { return open_; }

 private:
  bool open_;
};

BalanceFigures FiguresOf(const ProofFigures& figures) {
  return {figures.amount, figures.currencyAmount, figures.quantity};
}

// The balances as the report shows them (code page 1251 codes).
void KeepBalances(const OpeningProof& proof, SelfCheckResult& result) {
  result.balances.reserve(proof.balances.size());
  for (const DenominatedBalance& balance : proof.balances) {
    CheckedBalance row;
    row.account = OemToAnsi(KeyAccount(balance.key));
    row.subaccount = OemToAnsi(KeySubaccount(balance.key));
    row.currency = OemToAnsi(KeyCurrency(balance.key));
    row.subconto = OemToAnsi(KeySubconto(balance.key));
    row.before = FiguresOf(balance.before);
    row.after = FiguresOf(balance.after);
    row.denominated = balance.denominated;
    result.balances.push_back(std::move(row));
  }
  result.expectedDifference = proof.difference;
  result.difference.found = proof.booked.found;
  result.difference.number = proof.booked.number;
  result.difference.debit = proof.booked.debit;
  result.difference.credit = proof.booked.credit;
  result.difference.amount = proof.booked.amount;
  result.openingOperations = proof.operations;
}

bool OpenScan(ScannedTable& table, int number, const std::string& directory,
              ProofFindings& findings) {
  if (table.Open(theDictionary, number, directory)) {
    return true;
  }
  findings.Add(table.error());
  return false;
}

// The balances of the existing base as of the roll-up date, and what its
// journal holds besides.
struct ExistingBalances {
  ScannedChart chart;
  ProvenBalances balances;
  ExistingJournal journal;
  bool byTotals = false;
  ProofFindings findings;
};

// One part of the existing journal, summed on its own.
struct JournalPart {
  ProvenBalances balances;
  ExistingJournal journal;
  ProofFindings findings;
};

// From the journal, in `parts` parts read side by side; the chart read
// before.
std::vector<std::function<void()>> SumExistingJournal(const std::string& pathFrom,
                                                      const JournalSpan& span,
                                                      ExistingBalances& existing,
                                                      std::vector<JournalPart>& parts,
                                                      std::latch& summed) {
  ScannedTable journal;
  if (!OpenScan(journal, kOperationsTable, pathFrom, existing.findings)) {
    summed.count_down(static_cast<std::ptrdiff_t>(parts.size()));
    return {};
  }
  const uint32_t records = journal.record_count();
  std::vector<std::function<void()>> tasks;
  for (std::size_t n = 0; n < parts.size(); ++n) {
    parts[n].journal.openingTextStart = existing.journal.openingTextStart;
    const uint32_t first = static_cast<uint32_t>(uint64_t{records} * n / parts.size());
    const uint32_t end = static_cast<uint32_t>(uint64_t{records} * (n + 1) / parts.size());
    tasks.push_back([&pathFrom, &span, &existing, &part = parts[n], &summed, first, end] {
      // Counted down however the part ends: a task waits for every part.
      const struct Done {
        std::latch& latch;
        ~Done() { latch.count_down(); }
      } done{summed};
      ScannedTable scan;
      if (OpenScan(scan, kOperationsTable, pathFrom, part.findings)) {
        scan.Restrict(first, end);
        SumJournal(scan, existing.chart, span, part.balances, &part.journal, part.findings);
      }
    });
  }
  return tasks;
}

// The parts joined, in their order.
void JoinParts(std::vector<JournalPart>& parts, ExistingBalances& existing) {
  ExistingJournal& whole = existing.journal;
  for (JournalPart& part : parts) {
    for (const auto& [key, figures] : part.balances.all()) {
      existing.balances.Add(key, figures, 1);
    }
    if (part.balances.overflowed()) {
      existing.balances.MarkOverflowed();
    }
    whole.laterOperations = whole.laterOperations || part.journal.laterOperations;
    whole.droppedDocuments.insert(whole.droppedDocuments.end(),
                                  part.journal.droppedDocuments.begin(),
                                  part.journal.droppedDocuments.end());
    const std::string& earliest = part.journal.earliest;
    if (!earliest.empty() && (whole.earliest.empty() || earliest < whole.earliest)) {
      whole.earliest = earliest;
      whole.opensWithBalances = part.journal.opensWithBalances;
    } else if (!earliest.empty() && earliest == whole.earliest) {
      whole.opensWithBalances = whole.opensWithBalances || part.journal.opensWithBalances;
    }
    Append(part.findings, existing.findings);
  }
}

// What a roll-up by totals reads: the totals of the balance date's
// quarter, and the journal's entries of that quarter up to the balance date
// when the date lies inside it. Texts made before any pass runs
// (CDate::Format shares one buffer).
struct TotalsSpan {
  std::string period;  // "19991"
  bool quarterEnds = true;
  JournalSpan quarter;  // from the quarter's first day to the roll-up date
};

TotalsSpan TotalsSpanOf(const JobValues& values) {
  TotalsSpan span;
  span.period = values.balanceDate.Format(CDate::DF_PERIOD);
  span.quarterEnds = values.balanceDate.EndOfQuarter() == values.balanceDate;
  span.quarter.from = values.balanceDate.BegOfQuarter().Format(CDate::DF_YYYYMMDD);
  span.quarter.before = values.rollUpDate.Format(CDate::DF_YYYYMMDD);
  return span;
}

// The balances of a roll-up by totals, into `balances`; the chart read
// before.
void SumExistingTotals(const std::string& pathFrom, const TotalsSpan& span,
                       const ScannedChart& chart, ProvenBalances& balances,
                       ProofFindings& findings) {
  ScannedTable totals;
  if (OpenScan(totals, kTotalsTable, pathFrom, findings)) {
    SumTotals(totals, chart, span.period, span.quarterEnds, balances, findings);
  }
  if (!span.quarterEnds) {
    ScannedTable journal;
    if (OpenScan(journal, kOperationsTable, pathFrom, findings)) {
      SumJournal(journal, chart, span.quarter, balances, nullptr, findings);
    }
  }
}

}  // namespace

std::string SelfCheckResult::FailureText() const {
  std::string text(kFailed);
  for (const std::string& line : listed) {
    text += "\n" + line;
  }
  // The guard also keeps the unsigned subtraction below from wrapping. With 25 differences and 20
  // texts listed, the last line reports 5 more.
  if (differences > static_cast<int64_t>(listed.size())) {
    text += "\nи еще расхождений: " + std::to_string(differences - listed.size());
  }
  return text;
}

SelfCheckResult CheckNewBase(RollUpJob& job, const std::string& pathFrom,
                             const std::string& pathTo) {
  SelfCheckResult result;
  ProofFindings findings;
  findings.listAtMost = kDifferencesListed;
  DictionaryHold dictionary;
  if (!dictionary.open()) {
    findings.Add("Нет возможности открыть словарь Базы Данных");
    result.differences = findings.count;
    result.listed = findings.listed;
    return result;
  }
  const JobValues& values = job.values;
  // A repeat roll-up wrote the opening balances only, into a base that may
  // have been worked in since: its other tables are its own.
  const bool repeat = job.repeatRollUp;
  // Date texts first: CDate::Format shares one buffer.
  // A roll-up said to go by totals takes no balance from the journal but
  // those of the days after the totals' quarter (TotalsSpan).
  const JournalSpan wholeJournal{std::string(), values.rollUpDate.Format(CDate::DF_YYYYMMDD),
                                 /*sums=*/!job.wrap.ByTotals};
  OpeningRules opening = OpeningRulesOf(values);
  const TotalsSpan totalsSpan = TotalsSpanOf(values);
  const CarriedRules carried = CarriedRulesOf(values);

  ExistingBalances existing;
  existing.journal.openingTextStart = AnsiToOem("Авт. Входящий остаток на "_ansi);
  {
    ScannedTable chart;
    if (OpenScan(chart, kAccountsTable, pathFrom, existing.findings)) {
      existing.chart.Read(chart, existing.findings);
    }
  }
  JournalComparison comparison{TableDataPath(theDictionary, kOperationsTable, pathFrom),
                               TableDataPath(theDictionary, kOperationsTable, pathTo),
                               values.rollUpDate,
                               values.balanceDate,
                               values.openingText,
                               /*compareLater=*/true,
                               kDifferencesListed,
                               /*newMayHoldMore=*/repeat,
                               /*keepOpening=*/true};
  // Every pass over a whole file runs here, side by side, each over files
  // of its own.
  JournalFindings later;
  TagFindings tags;
  ScannedTable newJournal;
  ProofFindings entries;
  ProofFindings tables;
  ProofFindings totalsFindings;
  ProofFindings documentTables;
  // A roll-up said to go by totals is summed from them beside the other
  // passes; one that the totals show to be (removed operations) after them.
  ProvenBalances fromTotals;
  ProofFindings totalsSums;
  std::string totalsFrom;  // the earliest period with totals
  const std::string directory =
      pathTo.size() > 1 && pathTo.back() == '/' ? pathTo.substr(0, pathTo.size() - 1) : pathTo;
  // The part after the roll-up date is read fast; the parts before it are
  // summed side by side.
  std::vector<JournalPart> parts(4);
  std::latch summed(static_cast<std::ptrdiff_t>(parts.size()));
  std::vector<std::function<void()>> tasks =
      SumExistingJournal(pathFrom, wholeJournal, existing, parts, summed);
  tasks.insert(tasks.end(), {[&] { later = CompareJournals(comparison); },
                             [&] { tags = CheckTagsAgainstData(directory); },
                             [&] {
                               if (!repeat) {
                                 CompareUnchangedTables(theDictionary, pathFrom, pathTo, carried,
                                                        tables);
                               }
                               ScannedTable totals;
                               if (OpenScan(totals, kTotalsTable, pathFrom, totalsFindings)) {
                                 totalsFrom = EarliestPeriodWithSums(totals, totalsFindings);
                               }
                             },
                             // Last, so that every part has been started before it
                             // waits: the constants and documents follow the journal.
                             [&] {
                               summed.wait();
                               JoinParts(parts, existing);
                               if (!repeat) {
                                 CompareDocumentTables(theDictionary, pathFrom, pathTo, carried,
                                                       existing.journal, documentTables);
                               }
                             }});
  if (job.wrap.ByTotals) {
    tasks.insert(tasks.begin(), [&] {
      SumExistingTotals(pathFrom, totalsSpan, existing.chart, fromTotals, totalsSums);
    });
  }
  RunTasks(tasks);

  // Operations removed from the journal before its first one: the totals
  // explain the balances, unless the journal opens with the opening
  // balances of an earlier roll-up.
  const bool removed = !existing.journal.opensWithBalances && !totalsFrom.empty() &&
                       totalsFrom < PeriodOfDate(existing.journal.earliest);
  existing.byTotals = job.wrap.ByTotals || removed;
  if (existing.byTotals && !job.wrap.ByTotals) {
    SumExistingTotals(pathFrom, totalsSpan, existing.chart, fromTotals, totalsSums);
  }
  if (existing.byTotals) {
    existing.balances = std::move(fromTotals);
    Append(totalsSums, existing.findings);
  }
  ProofFindings system;
  JournalFilter filter;
  CompareSystemRecords(theDictionary, pathFrom, pathTo, carried, existing.journal, repeat, filter,
                       system);
  opening.journalFrom = filter.from;
  opening.journalTo = filter.to;
  opening.filterMode = filter.mode;
  opening.filterList = filter.list;
  OpeningProof proof = DenominateBalances(existing.balances, existing.chart, opening);
  // The new journal's layout; its opening-balance operations were kept as
  // the later operations were compared.
  if (OpenScan(newJournal, kOperationsTable, pathTo, entries)) {
    CompareOpeningEntries(newJournal, OpeningRecords{std::move(later.openingRecords)}, opening,
                          proof, entries);
  }
  if (existing.balances.overflowed()) {
    entries.Add("Остаток существующей базы не помещается в 64 разряда");
  }

  Append(existing.findings, findings);
  Append(totalsFindings, findings);
  Append(entries, findings);
  Append(system, findings);
  Append(tables, findings);
  Append(documentTables, findings);
  for (const std::string& text : later.listed) {
    findings.Add(text);
  }
  findings.count += later.differences - static_cast<int64_t>(later.listed.size());
  for (const std::string& text : tags.disagreements) {
    findings.Add(text);
  }
  KeepBalances(proof, result);
  result.laterCompared = !repeat;
  result.laterOperations = later.laterCompared;
  result.olderOperations = later.olderInExisting;
  result.tagsChecked = tags.tagsChecked;
  result.differences = findings.count;
  result.listed = std::move(findings.listed);
  return result;
}

namespace {

constexpr std::string_view kChecking = "Проверка новой информационной базы";
constexpr std::string_view kNoDirectory = "Не обнаружен каталог ";

std::string WithoutSeparator(const std::string& directory) {
  if (directory.size() > 1 && directory.back() == '/') {
    return directory.substr(0, directory.size() - 1);
  }
  return directory;
}

// stat follows symbolic links, so a link to a directory passes, while a plain file or a missing
// path does not.
bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Shows the failure, keeps the result; true when the check passed.
bool Conclude(RollUpJob& job, SelfCheckResult result) {
  job.ui.ShowProgress("");
  // Taken before the result is moved into the run's facts, after which it can no longer be asked.
  const bool passed = result.Passed();
  if (!passed) {
    job.ui.MessageBox(result.FailureText(), MessageButtons::MB_OK, MessageIcon::MI_STOP);
  }
  job.wrap.Facts.check = std::make_shared<const SelfCheckResult>(std::move(result));
  return passed;
}

}  // namespace

bool SelfCheckAfterRollUp(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                          const std::function<bool()>& committed) {
  job.ui.ShowProgress(kChecking);
  CloseInformationBase();
  SelfCheckResult result = CheckNewBase(job, pathFrom, pathTo);
  // The check ends here: a wait for the disk that follows is the commit's,
  // not the check's, in the run log too.
  job.ui.ShowProgress("");
  if (committed && !committed()) {
    return false;
  }
  return Conclude(job, std::move(result));
}

bool RunCheckOnly(JobUi& ui, WrapJob& wrap, const std::string& pathFrom,
                  const std::string& pathTo) {
  wrap.Facts = RunFacts{};
  const CDate rollUpDate = ParseRollUpDate(wrap.params.WrapDate);
  if (rollUpDate.IsEmpty()) {
    ui.MessageBox("Неверно указана дата!");
    return false;
  }
  wrap.RollUpDate = rollUpDate;
  for (const std::string& dir : {pathFrom, pathTo}) {
    if (!IsDirectory(WithoutSeparator(dir))) {
      ui.MessageBox(std::string(kNoDirectory) + WithoutSeparator(dir));
      return false;
    }
  }
  RollUpJob job{ui, wrap, DeriveJobValues(wrap.params, rollUpDate)};
  job.repeatRollUp = wrap.CheckRepeat;
  ui.ShowProgress(kChecking);
  return Conclude(job, CheckNewBase(job, pathFrom, pathTo));
}
