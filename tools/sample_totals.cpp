/*
 * Sums journal entries into quarterly totals in two stages. Each entry is split into a debit and a
 * credit side, and each side is added to one accumulator per finest combination of account,
 * subaccount, currency and subconto. Build then spreads the accumulators over the coarser levels
 * and turns turnovers into running balances, so the work of the roll-up grows with the number of
 * combinations, not of entries. The accumulators are the state the two stages share; Build leaves
 * them unchanged.
 */
#include "tools/sample_totals.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Counts quarters on one line, so that a difference is a number of quarters: the third quarter of
// 1998 is 1998 * 4 + 3 - 1 = 7994.
int QuarterNumber(CDate date) {
  return date.GetYear() * 4 + date.GetQuarter() - 1;
}

// Undoes QuarterNumber: 7994 / 4 = 1998 and 7994 % 4 + 1 = 3 give "19983". With four-digit years
// the codes sort as text in time order, which Build relies on.
std::string PeriodText(int quarterNumber) {
  return std::to_string(quarterNumber / 4) + std::to_string(quarterNumber % 4 + 1);
}

// The subconto levels of a side: the object, its ancestors, no subconto.
std::vector<std::string> SubcontoLevels(const SampleChart& chart, const std::string& subconto) {
  std::vector<std::string> levels;
  std::string level = subconto;
  // Ends only when ParentOf gives a value without an object, so the chain of parents must not form
  // a cycle.
  while (HasObject(level)) {
    levels.push_back(level);
    level = chart.ParentOf(level);
  }
  levels.push_back(kBlankSubconto);
  return levels;
}

}  // namespace

// The chart is kept by reference and must outlive the builder. Both end quarters count: 7994 to
// 7996 makes 3.
TotalsBuilder::TotalsBuilder(const SampleChart& chart, CDate first, CDate last)
    : m_chart(chart),
      m_first(first.BegOfQuarter()),
      m_quarters(QuarterNumber(last) - QuarterNumber(first) + 1) {}

// Zero-based; negative for a date before the first quarter, which Add uses to reject it.
int TotalsBuilder::QuarterOf(CDate date) const {
  return QuarterNumber(date) - QuarterNumber(m_first);
}

std::string TotalsBuilder::PeriodOf(int quarter) const {
  return PeriodText(QuarterNumber(m_first) + quarter);
}

std::string TotalsBuilder::NextPeriod() const {
  return PeriodOf(m_quarters);
}

void TotalsBuilder::Add(const SampleEntry& entry) {
  if (entry.kind == 'D') {
    return;
  }
  const int quarter = QuarterOf(entry.date);
  // The quarter indexes the turnover vectors in AddSide, so one out of range must stop here.
  if (quarter < 0 || quarter >= m_quarters) {
    return;
  }
  AddSide(quarter, true, entry.debitAccount, entry.debitSubaccount, entry.debitSubconto, entry);
  AddSide(quarter, false, entry.creditAccount, entry.creditSubaccount, entry.creditSubconto, entry);
}

void TotalsBuilder::AddSide(int quarter, bool debit, const std::string& account,
                            const std::string& subaccount, const std::string& subconto,
                            const SampleEntry& entry) {
  static const std::string kNoCurrency = kBlankCode3;
  static const std::string kNoSubconto = kBlankSubconto;
  const SideRules& rules = m_chart.RulesOf(account, subaccount);
  const std::string& currency = rules.currency ? entry.currency : kNoCurrency;
  const int64_t currencyAmount = rules.currency ? entry.currencyAmount : 0;
  const int64_t quantity = rules.quantity ? entry.quantity : 0;
  // The first five characters of a subconto are its kind. An account of blank kind drops the
  // subconto whatever its prefix.
  const bool keepsSubconto =
      rules.subcontoKind != kBlankKind5 && subconto.compare(0, 5, rules.subcontoKind) == 0;
  const std::string& object = keepsSubconto ? subconto : kNoSubconto;

  // Joined without separators, so combinations stay apart only while each part has a fixed width.
  // The member buffer saves an allocation per side.
  m_keyBuffer.assign(account).append(subaccount).append(currency).append(object);
  // Maps the key to a position, not a pointer, because m_fine moves its elements as it grows.
  auto [slot, added] = m_fineIndex.try_emplace(m_keyBuffer, static_cast<int>(m_fine.size()));
  if (added) {
    FineTurnovers fine{account, subaccount, currency, object, {}, {}, {}};
    fine.amount.resize(m_quarters);
    fine.currencyAmount.resize(m_quarters);
    fine.quantity.resize(m_quarters);
    m_fine.push_back(std::move(fine));
  }
  FineTurnovers& fine = m_fine[slot->second];
  auto count = [debit](Turnover& turnover, int64_t value) {
    (debit ? turnover.debit : turnover.credit) += value;
  };
  count(fine.amount[quarter], entry.amount);
  count(fine.currencyAmount[quarter], currencyAmount);
  count(fine.quantity[quarter], quantity);
}

std::vector<SampleTotals> TotalsBuilder::Build() const {
  // Coarse combinations in index order (kind, account, subaccount, currency,
  // subconto), each with its turnovers per quarter.
  using CoarseKey = std::tuple<char, std::string, std::string, std::string, std::string>;
  std::map<CoarseKey, std::vector<Turnover>> coarse;
  auto addTo = [&](char kind, const FineTurnovers& fine, const std::string& subaccount,
                   const std::string& currency, const std::string& subconto,
                   const std::vector<Turnover>& turnovers) {
    auto [slot, added] = coarse.try_emplace(
        CoarseKey{kind, fine.account, subaccount, currency, subconto}, m_quarters);
    for (int q = 0; q < m_quarters; ++q) {
      slot->second[q].debit += turnovers[q].debit;
      slot->second[q].credit += turnovers[q].credit;
    }
  };
  for (const FineTurnovers& fine : m_fine) {
    std::vector<std::string> subaccounts{fine.subaccount};
    // A blank subaccount already is the account level; adding it again would double the sums. The
    // same holds for the currency below.
    if (fine.subaccount != kBlankCode3) {
      subaccounts.push_back(kBlankCode3);
    }
    std::vector<std::string> currencies{fine.currency};
    if (fine.currency != kBlankCode3) {
      currencies.push_back(kBlankCode3);
    }
    const std::vector<std::string> subcontos = SubcontoLevels(m_chart, fine.subconto);
    // A side with a subaccount, a currency and an object with one parent reaches 2 * 2 * 3 = 12
    // combinations: 12 amount, 6 currency and 8 quantity totals.
    for (const std::string& subaccount : subaccounts) {
      for (const std::string& currency : currencies) {
        for (const std::string& subconto : subcontos) {
          addTo(kAmountTotals, fine, subaccount, currency, subconto, fine.amount);
          if (currency != kBlankCode3) {
            addTo(kCurrencyTotals, fine, subaccount, currency, subconto, fine.currencyAmount);
          }
          if (HasObject(subconto)) {
            addTo(kQuantityTotals, fine, subaccount, currency, subconto, fine.quantity);
          }
        }
      }
    }
  }

  std::vector<SampleTotals> records;
  for (const auto& [key, turnovers] : coarse) {
    int64_t balance = 0;
    for (int q = 0; q < m_quarters; ++q) {
      const Turnover& turnover = turnovers[q];
      // A debit of 100 in quarter 0 and a credit of 100 in quarter 2 give records for quarters 0,
      // 1 (balance 100 alone) and 2, and none from quarter 3 on.
      if (balance != 0 || turnover.debit != 0 || turnover.credit != 0) {
        // The record has subconto before currency, the key the other way round, hence element 4
        // before element 3.
        records.push_back({PeriodOf(q), std::get<0>(key), std::get<1>(key), std::get<2>(key),
                           std::get<4>(key), std::get<3>(key), balance, turnover.debit,
                           turnover.credit});
      }
      balance += turnover.debit - turnover.credit;
    }
  }
  // Index order: period first; within a period the map's order already is
  // kind, account, subaccount, currency, subconto.
  std::stable_sort(
      records.begin(), records.end(),
      [](const SampleTotals& a, const SampleTotals& b) { return a.period < b.period; });
  return records;
}
