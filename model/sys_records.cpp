/*
 * Exchanges the two system records with their tables field by field; the same calls serve loading
 * and storing, so each field number is tied to its member once for both directions.
 */
#include "model/sys_records.h"

void SysRecord0::FieldExchange(int direction) {
  FX_Int(0, m_nBaseVersion, direction);
  FX_Int(1, m_nBaseMode, direction);
  FX_Int(2, m_nTotalsState, direction);
  ExchangeText(3, m_totalsPeriod, direction);
  FX_Int(4, m_nRunCounter, direction);
  FX_Long(5, m_lSession, direction);
  FX_Date(6, m_closedDate, direction);
  FX_Date(7, m_lastRollUpDate, direction);
  FX_Date(8, m_journalFrom, direction);
  FX_Date(9, m_journalTo, direction);
  FX_Int(10, m_nJournalFilterMode, direction);
  ExchangeText(11, m_journalFilterList, direction);
}

void SysRecord1::FieldExchange(int direction) {
  FX_Int(0, m_nSettingsVersion, direction);
  ExchangeText(1, m_defaultJournal, direction);
  FX_Int(2, m_nAmountDecimals, direction);
  FX_Int(3, m_nQuantityDecimals, direction);
  // Storing writes flag n as character n, counted from 0: flag 2 alone gives two blanks, "*" and
  // 17 blanks. Characters 14 to 19 belong to no flag and are stored blank.
  char marks[kFlagTextWidth + 1];
  for (int i = 0; i < kFlagTextWidth; ++i) {
    marks[i] = direction == kStore && i < kFlagCount && m_flags[i] ? '*' : ' ';
  }
  marks[kFlagTextWidth] = '\0';
  ExchangeFixed(4, marks, direction);
  if (direction == kLoad) {
    for (int i = 0; i < kFlagCount; ++i) {
      m_flags[i] = marks[i] == '*';
    }
  }
  FX_Int(5, m_nWorkMode, direction);
  ExchangeText(6, m_currentPeriod, direction);
  FX_Int(7, m_nOption, direction);
  FX_Char(8, m_defaultSeries, direction);
}
