// JournalGenerator: the operations journal of a sample base.
//
// Rows are made day by day over the date range, so that the journal lies in
// date order; the rows of a day are spread evenly over the range. An
// operation is either ordinary, with one or two entries between accounts of
// typical pairs (each side with the subconto its account keeps, the
// quantity of an account that keeps quantities, the currency of a currency
// transaction), or made by a document: a row of kind 'D' naming the
// document, followed by its entries of kind 'Q'. Each document-made
// operation comes with its document (a header and one record per line) and
// its constants (one "Q" constant and one "E" constant per line).
// Operations are numbered per date and number series from 1, entries per
// operation from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/date.h"
#include "tools/sample_chart.h"
#include "tools/sample_random.h"
#include "tools/sample_records.h"

struct JournalRange {
  CDate from;
  CDate to;
  int64_t rows = 0;  // journal rows to make, all kinds together
  // The system record's visible interval, which decides the status of a row.
  CDate visibleFrom;
  CDate visibleTo;
};

// What the generator hands on for each operation.
struct JournalCallbacks {
  std::function<void(const SampleEntry&)> row;
  std::function<void(const SampleDocument&, CDate)> document;
  std::function<void(const SampleConstant&, CDate)> constant;
};

class JournalGenerator {
 public:
  // Constants of documents are numbered on from firstConstant.
  JournalGenerator(const SampleChart& chart, SampleRandom& random, const JournalRange& range,
                   int32_t firstConstant);

  // Makes every row of the range, in date order.
  void Generate(const JournalCallbacks& callbacks);

  int64_t Operations() const { return m_operations; }

  // The journals that operations are made in, and the typical entries the
  // ordinary operations follow.
  static std::vector<SampleJournal> Journals();
  static std::vector<SampleTemplate> Templates();

  // A typical pair of accounts and the text of its entries.
  struct Pair;

 private:
  int GenerateOrdinary(CDate date, int maxRows, const JournalCallbacks& callbacks);
  int GenerateDocumentMade(CDate date, int maxRows, const JournalCallbacks& callbacks);
  void FillEntry(const Pair& pair);
  void StartOperation(CDate date);
  void FinishRow(CDate date, const JournalCallbacks& callbacks);

  const SampleChart& m_chart;
  SampleRandom& m_random;
  JournalRange m_range;
  SampleEntry m_entry;               // reused for every row
  std::vector<SampleEntry> m_lines;  // the entries of a document
  int32_t m_numberOfDay = 0;
  int32_t m_rowOfDay = 0;
  int32_t m_nextDocument = 1;
  int32_t m_nextConstant = 1;
  int64_t m_operations = 0;
};
