#include "tools/sample_base_generator.h"

#include <string>

#include "runtime/ansi_literal.h"
#include "tools/sample_chart.h"
#include "tools/sample_journal.h"
#include "tools/sample_random.h"
#include "tools/sample_totals.h"

namespace {

std::string PeriodOfDate(CDate date) {
  return date.Format(CDate::DF_PERIOD);
}

// Constants that every base has: the firm's data, and the parameters of the
// material objects (type "M": "M", the kind in characters 2 to 6, the object
// code in 7 to 21, the parameter number in 27 to 30).
void AddConstants(const SampleChart& chart, SampleRandom& random, SampleSink& sink,
                  SampleSummary& summary, int32_t& nextNumber) {
  const SampleConstant firm[] = {
      {'C', "", "ORGNAME", std::string("ООО \"Ведомир\""_ansi)},
      {'C', "", "INN", "7701234567"},
      {'C', "", "BASECUR", "810"},
      {'C', "", "CHIEF", std::string("Иванов И.И."_ansi)},
      {'C', "", "ACCOUNTANT", std::string("Петрова А.С."_ansi)},
  };
  for (SampleConstant constant : firm) {
    constant.number = std::to_string(nextNumber++);
    sink.AddConstant(constant);
    ++summary.constants;
  }
  for (int index : chart.LeavesOf("    2")) {
    const SampleSubconto& object = chart.Objects()[index];
    for (int parameter = 1; parameter <= 2; ++parameter) {
      SampleConstant constant;
      constant.type = 'M';
      constant.number = std::to_string(nextNumber++);
      constant.name =
          "M" + object.identifier + "     " + RightAligned(std::to_string(parameter), 4);
      // Parameter 1 is a money value, parameter 2 a count.
      constant.value = parameter == 1 ? MoneyText(random.Between(100, 500000))
                                      : std::to_string(random.Between(1, 50));
      sink.AddConstant(constant);
      ++summary.constants;
    }
  }
}

// The system records as a new base has them on the journal's last day: the
// visible interval is that day's year; totals exist up to its quarter.
SampleSystemRecords SystemRecords(const SampleOptions& options, const TotalsBuilder& totals) {
  SampleSystemRecords records;
  records.totalsPeriod = totals.NextPeriod();
  records.journalFrom = options.to.BegOfYear();
  records.journalTo = options.to.EndOfYear();
  records.currentPeriod = PeriodOfDate(options.to);
  return records;
}

}  // namespace

SampleSummary GenerateSampleBase(const SampleOptions& options, SampleSink& sink) {
  SampleSummary summary;
  SampleRandom random(options.seed);
  const SampleChart chart(random);
  for (const SampleAccount& account : chart.Accounts()) {
    sink.AddAccount(account);
  }
  for (const SampleSubconto& object : chart.Objects()) {
    sink.AddSubconto(object);
  }
  for (const SampleSubcontoKind& kind : chart.Kinds()) {
    sink.AddSubcontoKind(kind);
  }
  for (const SampleJournal& journal : JournalGenerator::Journals()) {
    sink.AddJournal(journal);
  }
  for (const SampleTemplate& entry : JournalGenerator::Templates()) {
    sink.AddTemplate(entry);
  }
  int32_t nextConstant = 1;
  AddConstants(chart, random, sink, summary, nextConstant);

  TotalsBuilder totals(chart, options.from, options.to);
  const SampleSystemRecords system = SystemRecords(options, totals);
  JournalRange range{options.from, options.to, options.rows, system.journalFrom, system.journalTo};
  JournalGenerator journal(chart, random, range, nextConstant);
  const bool removing = !options.removedBefore.IsEmpty();
  auto kept = [&](CDate date) { return !removing || date >= options.removedBefore; };
  JournalCallbacks callbacks;
  callbacks.row = [&](const SampleEntry& entry) {
    ++summary.rowsMade;
    totals.Add(entry);
    if (kept(entry.date)) {
      ++summary.rowsWritten;
      sink.AddEntry(entry);
    }
  };
  callbacks.document = [&](const SampleDocument& document, CDate date) {
    if (kept(date)) {
      ++summary.documents;
      sink.AddDocument(document);
    }
  };
  callbacks.constant = [&](const SampleConstant& constant, CDate date) {
    if (kept(date)) {
      ++summary.constants;
      sink.AddConstant(constant);
    }
  };
  journal.Generate(callbacks);
  summary.operations = journal.Operations();

  const std::vector<SampleTotals> records = totals.Build();
  for (const SampleTotals& record : records) {
    sink.AddTotals(record);
    ++summary.totals;
  }
  // The general ledger: the amount turnovers of accounts and subaccounts,
  // the totals without currency and subconto.
  for (const SampleTotals& record : records) {
    if (record.kind == kAmountTotals && record.currency == kBlankCode3 &&
        record.subconto == kBlankSubconto && (record.debit != 0 || record.credit != 0)) {
      sink.AddLedgerLine(
          {record.period, record.account, record.subaccount, record.debit, record.credit});
    }
  }
  sink.SetSystemRecords(system);
  return summary;
}
