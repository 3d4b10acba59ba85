/*
 * Counts what a roll-up would carry over and drop, and turns the result into a Russian UTF-8
 * summary. One pass over the journal collects the codes of the older documents, and these codes
 * are then looked up in the documents table to find how many documents go with them. The balances
 * of the work table are denominated next, because the summary and the trial balance are built from
 * that result. Everything is left in the job's facts through shared pointers, so it outlives the
 * call.
 */
#include "rollup/preview.h"

#include <unistd.h>

#include <set>
#include <sstream>

#include "model/base_globals.h"
#include "model/document_record.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/self_check.h"
#include "rollup/trial_balance.h"
#include "runtime/code_page.h"
#include "runtime/text_format.h"

namespace {

// Formats hundredths as a decimal. The sign is kept apart because value / 100 would lose it for
// small sums: -5 gives "-0.05" and -1205 gives "-12.05".
std::string Money(int64_t kopecks) {
  const bool negative = kopecks < 0;
  // Negated as unsigned, so that even the lowest int64_t, which has no positive counterpart, is
  // handled without overflow.
  const uint64_t value = negative ? -static_cast<uint64_t>(kopecks) : kopecks;
  std::string cents = std::to_string(value % 100);
  if (cents.size() < 2) {
    cents.insert(0, "0");
  }
  return (negative ? "-" : "") + std::to_string(value / 100) + "." + cents;
}

// Gives "account.subaccount", or the account alone when the subaccount is blank. The codes are
// trimmed in the base's code page and converted only at the end.
std::string Pair(const AccountPair& pair) {
  std::string text = TrimText(pair.account);
  if (!TrimText(pair.subaccount).empty()) {
    text += "." + TrimText(pair.subaccount);
  }
  return AnsiToUtf8(text);
}

// The operations of the journal and of them those on or after the roll-up
// date; the document codes of the older operations made by documents.
void CountOperations(const RollUpJob& job, PreviewFacts& facts, std::set<std::string>& dropped) {
  OperationRecord operation(theDictionary.GetTable(kOperationsTable), nullptr, nullptr);
  for (bool positioned = operation.Goto(NC_FIRST, 1); positioned;
       positioned = operation.Goto(NC_NEXT, 1)) {
    ++facts.operations;
    // The roll-up date itself belongs to the carried part, whatever kind the operation is.
    if (operation.m_date >= job.values.rollUpDate) {
      ++facts.operationsCarried;
    } else if (operation.m_kind == kDocumentOperationKind) {
      // Kind and number joined form the document code. A document with many operations enters the
      // set once, so its records are not counted once per operation.
      dropped.insert(std::string(operation.m_documentKind) + operation.m_documentNumber);
    }
  }
}

// The documents of the base, and how many of them go with the older
// operations that made them.
int64_t CountDocuments(const std::set<std::string>& dropped, PreviewFacts& facts) {
  CTable* table = theDictionary.GetTable(kDocumentsTable);
  DocumentRecord document(table, table->GetIndex(kDocumentKeyIndex), nullptr);
  for (bool positioned = document.Goto(NC_FIRST, 1); positioned;
       positioned = document.Goto(NC_NEXT, 1)) {
    ++facts.documents;
  }
  int64_t goes = 0;
  DocumentKey key(table->GetIndex(kDocumentKeyIndex));
  for (const std::string& code : dropped) {
    // The key is narrowed to the length of this code, and the walk goes on while Compare still
    // matches, since several records can share one code.
    key.m_type = kDocumentEntryKind;
    key.m_key = code;
    key.SetKeyLength(1, static_cast<int>(code.size()));
    for (bool positioned = document.Goto(&key, CC_EQUAL, 1); positioned;
         positioned = document.Goto(NC_NEXT, 1) && document.Compare(&key, CC_EQUAL)) {
      ++goes;
    }
  }
  return goes;
}

std::string Road(const RollUpJob& job, bool byTotalsAsked) {
  // How the totals were chosen matters only when they are used at all.
  if (!job.wrap.ByTotals) {
    return "по операциям журнала";
  }
  return byTotalsAsked ? "по итогам (задано ключом /R или --by-totals)"
                       : "по итогам (существуют удаленные операции: в журнале нет операций, "
                         "по которым рассчитаны итоги)";
}

std::string Summary(const RollUpJob& job, const PreviewFacts& facts,
                    const SelfCheckResult& balances, const std::string& pathTo) {
  const JobValues& values = job.values;
  std::ostringstream text;
  text << "Просмотр свертки: новая база не записывается\n";
  text << "Дата свертки: " << values.rollUpDate.Format(CDate::DF_DD_MM_YYYY) << ", остатки на "
       << values.balanceDate.Format(CDate::DF_DD_MM_YYYY) << "\n";
  text << "Свертка " << Road(job, facts.byTotalsAsked) << "\n";
  // A repeat roll-up takes precedence over the existence check, so its note appears in either
  // case.
  text << "Новый каталог: " << pathTo
       << (job.repeatRollUp ? " (повторная свертка: записываются только остатки)"
           : facts.targetExists ? ""
                                : " (будет создан)")
       << "\n";
  if (job.repeatRollUp) {
    text << "Операции и документы новой базы не меняются\n";
  } else {
    text << "Операций: " << facts.operations << ", переносится " << facts.operationsCarried
         << ", удаляется " << facts.operations - facts.operationsCarried << "\n";
    text << "Документов: " << facts.documents << ", переносится " << facts.documentsCarried
         << ", удаляется " << facts.documents - facts.documentsCarried << "\n";
  }
  text << "Остатков: " << balances.balances.size() << "\n";
  if (values.divisor == 0) {
    text << "Деноминация: нет\n";
  } else {
    // The list in search form carries one extra character at each end, which substr cuts off. An
    // empty list is tested first, because size() - 2 would wrap around.
    text << "Деноминация: делитель " << static_cast<long long>(values.divisor)
         << ", базовая валюта \"" << AnsiToUtf8(TrimText(values.baseCurrency))
         << "\", не деноминируются счета: "
         << (values.notDenominatedList.empty() ? std::string("нет")
                                               : AnsiToUtf8(values.notDenominatedList.substr(
                                                     1, values.notDenominatedList.size() - 2)))
         << "\n";
    text << "Разница округления: " << Money(balances.expectedDifference);
    if (balances.expectedDifference != 0) {
      text << " на счет " << Pair(values.differenceAccount);
    }
    text << "\n";
  }
  text << "Проводки входящих остатков на счет " << Pair(values.openingAccount);
  return text.str();
}

}  // namespace

// Needs the base open and the work table filled. DenominateWorkTable must run before Summary,
// which reads its balances and expected difference.
void SummarisePreview(RollUpJob& job, const std::string& pathFrom, const std::string& pathTo,
                      bool byTotalsAsked) {
  (void)pathFrom;
  auto facts = std::make_shared<PreviewFacts>();
  facts->byTotalsAsked = byTotalsAsked;
  facts->repeatRollUp = job.repeatRollUp;
  std::string target = pathTo;
  // One trailing slash is dropped, but the root "/" stays as it is.
  if (target.size() > 1 && target.back() == '/') {
    target.pop_back();
  }
  facts->targetExists = ::access(target.c_str(), F_OK) == 0;
  std::set<std::string> dropped;
  CountOperations(job, *facts, dropped);
  // Without later operations nothing is carried, so the count by date is overruled. The empty set
  // still lets CountDocuments find the total.
  if (!job.wrap.LaterOperations) {
    facts->operationsCarried = 0;
    CountDocuments({}, *facts);
    facts->documentsCarried = 0;
  } else {
    const int64_t goes = CountDocuments(dropped, *facts);
    facts->documentsCarried = facts->documents - goes;
  }
  auto balances = std::make_shared<SelfCheckResult>();
  DenominateWorkTable(job, *balances);
  facts->summary = Summary(job, *facts, *balances, target);
  job.wrap.Facts.preview = facts;
  job.wrap.Facts.check = balances;
  job.wrap.Facts.trialBalance = std::make_shared<const TrialBalance>(TrialBalanceOfWorkTable(job));
  // Cleared first, so that a repeat roll-up, which leaves operations and documents alone, keeps no
  // counts from before.
  CarriedCounts& counts = job.wrap.Facts.counts;
  counts = CarriedCounts{};
  if (!job.repeatRollUp) {
    counts = {facts->operations, facts->operationsCarried, facts->documents,
              facts->documentsCarried};
  }
}
