// SampleTotals builder: the quarterly totals of a journal.
//
// Every entry dated within the quarters of the builder counts on its debit
// side and on its credit side (rows of kind 'D' do not count), after the
// rules of its account (SampleChart::RulesOf): a side without the currency
// flag has no currency, one without the quantity flag no quantity, and a
// subconto of another kind than the account's is dropped. Each side then
// counts at every level of detail: the subaccount and the account itself,
// the currency code and no currency, the object, each of its ancestors and
// no subconto. Amount totals exist at every level, currency totals only at
// levels with a currency code, quantity totals only at levels with an
// object. A record per quarter holds the balance at the start of the
// quarter and the debit and credit turnovers of the quarter; a combination
// whose three sums are all 0 in a quarter has no record there.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/date.h"
#include "tools/sample_chart.h"
#include "tools/sample_records.h"

class TotalsBuilder {
 public:
  // Totals for every quarter from the one of `first` to the one of `last`.
  TotalsBuilder(const SampleChart& chart, CDate first, CDate last);

  // Counts one journal row.
  void Add(const SampleEntry& entry);

  // The records of every quarter, in the order of the totals index: period,
  // kind, account, subaccount, currency, subconto.
  std::vector<SampleTotals> Build() const;

  // The period code of the quarter after the last one.
  std::string NextPeriod() const;

 private:
  struct Turnover {
    int64_t debit = 0;
    int64_t credit = 0;
  };
  // The turnovers of one finest combination (account, subaccount, currency,
  // subconto) per quarter: amount, currency amount and quantity.
  struct FineTurnovers {
    std::string account, subaccount, currency, subconto;
    std::vector<Turnover> amount, currencyAmount, quantity;
  };

  void AddSide(int quarter, bool debit, const std::string& account, const std::string& subaccount,
               const std::string& subconto, const SampleEntry& entry);
  int QuarterOf(CDate date) const;
  std::string PeriodOf(int quarter) const;

  const SampleChart& m_chart;
  CDate m_first;  // the first day of the first quarter
  int m_quarters = 0;
  std::unordered_map<std::string, int> m_fineIndex;
  std::vector<FineTurnovers> m_fine;
  std::string m_keyBuffer;
};
