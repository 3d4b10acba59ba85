/*
 * Ties the members of four record classes to their tables' fields by position, so the numbers must
 * follow the field order in the dictionary.
 */
#include "tools/sample_carried_records.h"

void LedgerRecord::FieldExchange(int direction) {
  ExchangeText(0, m_period, direction);
  // Account codes are fixed character arrays, not strings, and so need their own exchange call.
  ExchangeAccountCode(1, m_account, direction);
  ExchangeAccountCode(2, m_subaccount, direction);
  FX_LongDouble(3, m_debit, direction);
  FX_LongDouble(4, m_credit, direction);
}

void TemplateRecord::FieldExchange(int direction) {
  ExchangeText(0, m_code, direction);
  ExchangeText(1, m_name, direction);
  ExchangeText(2, m_debit, direction);
  ExchangeText(3, m_credit, direction);
}

void SubcontoKindRecord::FieldExchange(int direction) {
  ExchangeText(0, m_kind, direction);
  ExchangeText(1, m_name, direction);
  FX_Int(2, m_nLevels, direction);
}

void JournalRecord::FieldExchange(int direction) {
  ExchangeText(0, m_code, direction);
  ExchangeText(1, m_name, direction);
}
