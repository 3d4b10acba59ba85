/*
 * Turns a date range and a row count into journal rows and hands each to a callback as soon as it
 * is complete. Generate gives every day a quota and fills it with operations, ordinary or
 * document-made. Both kinds call StartOperation first, then FillEntry for the accounts and
 * amounts, then FinishRow to number, stamp and send the row. They share m_entry, whose fields
 * carry over from step to step, so this order matters. Each choice draws from one random source,
 * and an added or dropped draw changes all that follows.
 */
#include "tools/sample_journal.h"

#include <algorithm>
#include <cstdio>

#include "runtime/ansi_literal.h"

// The codes need their full 3 characters, because RulesOf looks them up as they stand. inCurrency
// counts only when no priced object sets the amount.
struct JournalGenerator::Pair {
  const char* debitAccount;
  const char* debitSubaccount;
  const char* creditAccount;
  const char* creditSubaccount;
  std::string_view text;
  bool inCurrency;
};

namespace {

using Pair = JournalGenerator::Pair;

// The position in this table is also the number of the template, and each line is equally likely
// to be drawn. Inserting or moving a line changes both.
const Pair kOrdinaryPairs[] = {
    {"10 ", "1  ", "60 ", "1  ", "Поступление материалов от поставщика"_ansi, false},
    {"10 ", "2  ", "60 ", "1  ", "Поступление топлива"_ansi, false},
    {"20 ", "   ", "10 ", "1  ", "Списание материалов в производство"_ansi, false},
    {"41 ", "1  ", "60 ", "1  ", "Поступление товаров"_ansi, false},
    {"41 ", "2  ", "41 ", "1  ", "Перемещение товаров в розницу"_ansi, false},
    {"62 ", "1  ", "90 ", "1  ", "Реализация покупателю"_ansi, false},
    {"90 ", "2  ", "41 ", "2  ", "Списание себестоимости"_ansi, false},
    {"51 ", "   ", "62 ", "1  ", "Оплата от покупателя"_ansi, false},
    {"60 ", "1  ", "51 ", "   ", "Оплата поставщику"_ansi, false},
    {"50 ", "   ", "51 ", "   ", "Получение наличных в банке"_ansi, false},
    {"70 ", "   ", "50 ", "   ", "Выплата заработной платы"_ansi, false},
    {"20 ", "   ", "70 ", "   ", "Начисление заработной платы"_ansi, false},
    {"71 ", "   ", "50 ", "   ", "Выдача под отчет"_ansi, false},
    {"10 ", "1  ", "71 ", "   ", "Авансовый отчет"_ansi, false},
    {"52 ", "   ", "62 ", "2  ", "Поступление валюты от покупателя"_ansi, true},
    {"60 ", "2  ", "52 ", "   ", "Оплата поставщику в валюте"_ansi, true},
    {"51 ", "   ", "80 ", "   ", "Взнос в уставный капитал"_ansi, false},
    {"90 ", "1  ", "99 ", "   ", "Финансовый результат от продаж"_ansi, false},
    {"01 ", "   ", "60 ", "1  ", "Поступление основных средств"_ansi, false},
    // Off-balance accounts, single-entry: against the auxiliary account.
    {"001", "   ", "00 ", "   ", "Получены основные средства в аренду"_ansi, false},
    {"00 ", "   ", "001", "   ", "Возвращены арендованные основные средства"_ansi, false},
    {"002", "   ", "00 ", "   ", "Приняты ценности на ответственное хранение"_ansi, false},
};

// Documents that make operations: kind, name, the pair of their entries.
struct DocumentKind {
  const char* kind;
  std::string_view name;
  Pair pair;
};

const DocumentKind kDocumentKinds[] = {
    {"   11",
     "Приходная накладная"_ansi,
     {"41 ", "1  ", "60 ", "1  ", "Приход по накладной"_ansi, false}},
    {"   12", "Счет-фактура"_ansi, {"62 ", "1  ", "90 ", "1  ", "Реализация по счету"_ansi, false}},
};

const char* const kCurrencies[] = {"840", "978"};

constexpr int kDocumentMadePercent = 5;
constexpr int kTwoEntriesPercent = 20;
constexpr int kStornoPercent = 2;

// Day number of 1 January 1970.
constexpr int32_t kUnixEpochDay = 2440588;

std::string DateText(CDate date) {
  return date.Format(CDate::DF_DD_MM_YYYY);
}

}  // namespace

std::vector<SampleJournal> JournalGenerator::Journals() {
  return {{"0 ", std::string("Общий журнал"_ansi)},
          {"1 ", std::string("Банк"_ansi)},
          {"2 ", std::string("Документы"_ansi)},
          {std::string("ДН"_ansi), std::string("Входящие остатки"_ansi)}};
}

std::vector<SampleTemplate> JournalGenerator::Templates() {
  auto side = [](const char* account, const char* subaccount) {
    std::string text(account);
    // With a subaccount the text has 7 characters, "60 .1  "; without one it is the 3 of the
    // account, "51 ".
    if (std::string_view(subaccount) != kBlankCode3) {
      text += '.';
      text += subaccount;
    }
    return text;
  };
  std::vector<SampleTemplate> templates;
  for (const Pair& pair : kOrdinaryPairs) {
    templates.push_back({RightAligned(std::to_string(templates.size() + 1), 5),
                         std::string(pair.text), side(pair.debitAccount, pair.debitSubaccount),
                         side(pair.creditAccount, pair.creditSubaccount)});
  }
  return templates;
}

JournalGenerator::JournalGenerator(const SampleChart& chart, SampleRandom& random,
                                   const JournalRange& range, int32_t firstConstant)
    : m_chart(chart), m_random(random), m_range(range), m_nextConstant(firstConstant) {}

void JournalGenerator::Generate(const JournalCallbacks& callbacks) {
  const int64_t days = m_range.to - m_range.from + 1;
  if (days <= 0) {
    return;
  }
  int64_t made = 0;
  for (int64_t day = 0; day < days; ++day) {
    const CDate date = m_range.from + static_cast<int32_t>(day);
    // The quota is cumulative, so rounding does not add up and the last day ends exactly at the
    // requested rows. 10 rows over 4 days give 2, 5, 7 and 10, that is 2, 3, 2 and 3 rows a day.
    const int64_t through = m_range.rows * (day + 1) / days;
    m_numberOfDay = 0;
    m_rowOfDay = 0;
    while (made < through) {
      // Three rows are the largest operation: a document and two entries. Both generators return
      // at least 1 and at most room, so the loop ends without passing the quota. With room for one
      // row, no document is tried and no chance is drawn.
      const int room = static_cast<int>(std::min<int64_t>(through - made, 3));
      const bool byDocument = room >= 2 && m_random.Chance(kDocumentMadePercent);
      made += byDocument ? GenerateDocumentMade(date, room, callbacks)
                         : GenerateOrdinary(date, room, callbacks);
    }
  }
}

void JournalGenerator::StartOperation(CDate date) {
  ++m_operations;
  m_entry.date = date;
  m_entry.series = '5';
  m_entry.number = ++m_numberOfDay;
  m_entry.line = 0;
  m_entry.mark = 0;
  const bool visible = date >= m_range.visibleFrom && date <= m_range.visibleTo;
  m_entry.status = visible ? "O~~" : "C~~";
}

void JournalGenerator::FinishRow(CDate date, const JournalCallbacks& callbacks) {
  ++m_entry.line;
  // Seconds since 1 January 1970 of 9 o'clock on the day, one more per row
  // (0 for days before 1970, which the stamp cannot show).
  const int64_t seconds = std::max<int64_t>(
      0, static_cast<int64_t>(date.DayNumber() - kUnixEpochDay) * 86400 + 9 * 3600 + m_rowOfDay++);
  char stamp[16];
  // The count of rows runs on through the day's operations, so stamps rise within a day. The first
  // row of 1 January 1998 gets 10227 * 86400 + 32400 = 883645200, padded to 12 characters.
  std::snprintf(stamp, sizeof stamp, "%12llu", static_cast<unsigned long long>(seconds));
  m_entry.stamp = stamp;
  // The callback sees the shared m_entry, which the next row overwrites; a receiver that keeps the
  // row must copy it.
  callbacks.row(m_entry);
}

void JournalGenerator::FillEntry(const Pair& pair) {
  SampleEntry& e = m_entry;
  // Clears what a document-made operation may have left behind. Number, line, status and journal
  // are not touched; the callers set them.
  e.kind = ' ';
  e.documentKind.clear();
  e.documentNumber.clear();
  e.secondCode.clear();
  e.debitAccount = pair.debitAccount;
  e.debitSubaccount = pair.debitSubaccount;
  e.creditAccount = pair.creditAccount;
  e.creditSubaccount = pair.creditSubaccount;
  const SideRules& debit = m_chart.RulesOf(e.debitAccount, e.debitSubaccount);
  const SideRules& credit = m_chart.RulesOf(e.creditAccount, e.creditSubaccount);
  e.debitSubconto = m_chart.RandomLeaf(debit.subcontoKind, m_random);
  e.creditSubconto = m_chart.RandomLeaf(credit.subcontoKind, m_random);
  e.text = pair.text;
  e.currency = kBlankCode3;
  e.currencyAmount = 0;
  e.quantity = 0;

  // A side that keeps quantities prices the entry by its object.
  const SampleSubconto* priced = nullptr;
  // The debit side goes first when both keep quantities, as in a transfer from 41.1 to 41.2, so
  // the received object sets the price. For 20 against 10.1 the credit object does.
  if (debit.quantity) {
    priced = m_chart.Find(e.debitSubconto);
  } else if (credit.quantity) {
    priced = m_chart.Find(e.creditSubconto);
  }
  if (priced != nullptr && priced->priceKopecks > 0) {
    e.quantity = m_random.Between(1, 200) * kThousandthsPerUnit + m_random.Between(0, 999);
    // Adding half a unit rounds to the nearest kopeck: 2.500 at 19.99 is 4997500, plus 500,
    // divided by 1000, giving 4998. This holds for positive values, so the sign is turned only
    // afterwards.
    e.amount = (e.quantity * priced->priceKopecks + kThousandthsPerUnit / 2) / kThousandthsPerUnit;
  } else if (pair.inCurrency) {
    e.currency = kCurrencies[m_random.Below(2)];
    e.currencyAmount = m_random.Between(10 * kKopecksPerUnit, 10000 * kKopecksPerUnit);
    // The rate is a whole number, so no rounding is needed: 100.00 at 30 gives 3000.00.
    e.amount = e.currencyAmount * m_random.Between(25, 35);
  } else {
    e.amount = m_random.Between(100 * kKopecksPerUnit, 100000 * kKopecksPerUnit);
  }
  // A reversed entry turns all three values together, which keeps price and rate the same.
  if (m_random.Chance(kStornoPercent)) {
    e.amount = -e.amount;
    e.currencyAmount = -e.currencyAmount;
    e.quantity = -e.quantity;
  }
}

int JournalGenerator::GenerateOrdinary(CDate date, int maxRows, const JournalCallbacks& callbacks) {
  StartOperation(date);
  const Pair& pair = kOrdinaryPairs[m_random.Below(std::size(kOrdinaryPairs))];
  m_entry.journal = m_random.Chance(20) ? "1 " : "0 ";
  // Both entries use the same pair, but each draws its own subconto and amounts.
  const int rows = (maxRows >= 2 && m_random.Chance(kTwoEntriesPercent)) ? 2 : 1;
  for (int i = 0; i < rows; ++i) {
    FillEntry(pair);
    FinishRow(date, callbacks);
  }
  return rows;
}

int JournalGenerator::GenerateDocumentMade(CDate date, int maxRows,
                                           const JournalCallbacks& callbacks) {
  StartOperation(date);
  const DocumentKind& kind = kDocumentKinds[m_random.Below(std::size(kDocumentKinds))];
  const int lines = maxRows >= 3 && m_random.Chance(50) ? 2 : 1;
  // Document numbers run on over the whole range and both document kinds, unlike operation
  // numbers, which restart each day.
  const std::string number = RightAligned(std::to_string(m_nextDocument++), 6);
  const std::string documentKey = std::string(kind.kind) + number;
  const std::string title = std::string(kind.name) + " N " + number;

  // The entries first, so that the document row can carry their total.
  m_lines.clear();
  int64_t total = 0;
  for (int i = 0; i < lines; ++i) {
    FillEntry(kind.pair);
    // Set after FillEntry, which blanks these fields.
    m_entry.kind = 'Q';
    m_entry.documentKind = kind.kind;
    m_entry.documentNumber = number;
    m_entry.journal = "2 ";
    total += m_entry.amount;
    m_lines.push_back(m_entry);
  }

  // Reuses the last entry: document kind, number, journal and status stay, while the accounts,
  // subconto and amounts of the entry are replaced. The total is signed, so a reversed line lowers
  // it.
  SampleEntry& row = m_entry;
  row.kind = 'D';
  row.secondCode = RightAligned(std::to_string(m_numberOfDay), 6);
  row.debitAccount = row.debitSubaccount = row.creditAccount = row.creditSubaccount = kBlankCode3;
  row.debitSubconto = row.creditSubconto = kBlankSubconto;
  row.amount = total;
  row.currencyAmount = 0;
  row.quantity = 0;
  row.currency = kBlankCode3;
  row.text = title;
  FinishRow(date, callbacks);

  callbacks.document({'Q', documentKey, title + " / " + DateText(date)}, date);
  callbacks.constant({'Q', std::to_string(m_nextConstant++), "Q" + documentKey, DateText(date)},
                     date);
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const int32_t line = m_entry.line;
    m_entry = m_lines[i];
    m_entry.line = line;
    FinishRow(date, callbacks);
    const std::string lineNumber = RightAligned(std::to_string(i + 1), 2);
    callbacks.document({'Q', documentKey,
                        lineNumber + ": " + m_entry.debitSubconto + " / " + m_entry.creditSubconto +
                            " " + MoneyText(m_entry.amount)},
                       date);
    callbacks.constant({'Q', std::to_string(m_nextConstant++), "E" + documentKey + lineNumber,
                        MoneyText(m_entry.amount)},
                       date);
  }
  return lines + 1;
}
