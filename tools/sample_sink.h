// SampleSink: where the generator puts the records of a sample base, in the
// order it makes them: chart, subconto kinds and objects, journals, typical
// entries and constants first, then the journal with its documents in date
// order, then the totals, the general ledger and the system records. The base writer puts them into
// the tables of a base; tests keep them in memory.
#pragma once

#include "tools/sample_records.h"

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void AddAccount(const SampleAccount& account) = 0;
  virtual void AddSubconto(const SampleSubconto& object) = 0;
  virtual void AddSubcontoKind(const SampleSubcontoKind& kind) = 0;
  virtual void AddJournal(const SampleJournal& journal) = 0;
  virtual void AddTemplate(const SampleTemplate& entry) = 0;
  virtual void AddLedgerLine(const SampleLedgerLine& line) = 0;
  virtual void AddConstant(const SampleConstant& constant) = 0;
  virtual void AddDocument(const SampleDocument& document) = 0;
  virtual void AddEntry(const SampleEntry& entry) = 0;
  virtual void AddTotals(const SampleTotals& totals) = 0;
  virtual void SetSystemRecords(const SampleSystemRecords& records) = 0;
};
