// SysRecord0 and SysRecord1: the two one-record system tables of a base.
#pragma once

#include <cstdint>
#include <string>

#include "model/info_base_record.h"
#include "runtime/date.h"

// The system record (table 0).
class SysRecord0 : public InfoBaseRecord {
 public:
  explicit SysRecord0(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  int16_t m_nBaseVersion = 0;        // field 0
  int16_t m_nBaseMode = 0;           // field 1
  int16_t m_nTotalsState = 0;        // field 2
  std::string m_totalsPeriod;        // field 3: totals exist for every quarter before it ("%04d%d")
  int16_t m_nRunCounter = 0;         // field 4: raised at every opening, lowered at closing
  int32_t m_lSession = 0;            // field 5
  CDate m_closedDate;                // field 6
  CDate m_lastRollUpDate;            // field 7
  CDate m_journalFrom;               // field 8: first day of the journal's visible interval
  CDate m_journalTo;                 // field 9: last day of it
  int16_t m_nJournalFilterMode = 0;  // field 10
  std::string m_journalFilterList;   // field 11

 protected:
  void FieldExchange(int direction) override;
};

// The settings record (table 1).
class SysRecord1 : public InfoBaseRecord {
 public:
  static constexpr int kFlagCount = 14;
  static constexpr int kFlagTextWidth = 20;

  explicit SysRecord1(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  int16_t m_nSettingsVersion = 0;   // field 0
  std::string m_defaultJournal;     // field 1: journal code of new operations
  int16_t m_nAmountDecimals = 0;    // field 2
  int16_t m_nQuantityDecimals = 0;  // field 3
  // Field 4, a text of 20 marks: flag n is set when character n is "*".
  bool m_flags[kFlagCount] = {};
  int16_t m_nWorkMode = 0;      // field 5
  std::string m_currentPeriod;  // field 6: a period code ("%04d%d")
  int16_t m_nOption = 0;        // field 7
  char m_defaultSeries = ' ';   // field 8: number series of new operations

 protected:
  void FieldExchange(int direction) override;
};
