// A sample sink that keeps every record in memory, for the generator's
// tests.
#pragma once

#include <vector>

#include "tools/sample_sink.h"

// Receives the records the generator hands over and appends a copy of each to the vector of its
// kind, in order of arrival, so that a test can look at the whole base once the run is over.
// Nothing is sorted, merged or checked on the way. The system records are a single value, and a
// later call replaces an earlier one. A pointer into one of the vectors holds only until the next
// record of that kind is added.
class MemorySink : public SampleSink {
 public:
  void AddAccount(const SampleAccount& account) override { accounts.push_back(account); }
  void AddSubconto(const SampleSubconto& object) override { objects.push_back(object); }
  void AddSubcontoKind(const SampleSubcontoKind& kind) override { kinds.push_back(kind); }
  void AddJournal(const SampleJournal& journal) override { journals.push_back(journal); }
  void AddTemplate(const SampleTemplate& entry) override { templates.push_back(entry); }
  void AddLedgerLine(const SampleLedgerLine& line) override { ledger.push_back(line); }
  void AddConstant(const SampleConstant& constant) override { constants.push_back(constant); }
  void AddDocument(const SampleDocument& document) override { documents.push_back(document); }
  void AddEntry(const SampleEntry& entry) override { entries.push_back(entry); }
  void AddTotals(const SampleTotals& record) override { totals.push_back(record); }
  void SetSystemRecords(const SampleSystemRecords& records) override { system = records; }

  std::vector<SampleAccount> accounts;
  std::vector<SampleSubconto> objects;
  std::vector<SampleSubcontoKind> kinds;
  std::vector<SampleJournal> journals;
  std::vector<SampleTemplate> templates;
  std::vector<SampleLedgerLine> ledger;
  std::vector<SampleConstant> constants;
  std::vector<SampleDocument> documents;
  std::vector<SampleEntry> entries;
  std::vector<SampleTotals> totals;
  SampleSystemRecords system;
};
