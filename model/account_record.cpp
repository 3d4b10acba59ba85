/*
 * Moves an account between its members and table fields 0 to 5, and fills the account and
 * subaccount key.
 */
#include "model/account_record.h"

void AccountRecord::FieldExchange(int direction) {
  ExchangeAccountCode(0, m_account, direction);
  ExchangeAccountCode(1, m_subaccount, direction);
  ExchangeText(2, m_text, direction);
  ExchangeText(3, m_subcontoKind, direction);
  ExchangePlusFlag(4, m_quantity, direction);
  // Field 5 holds two flags by position: currency set and the third flag clear are stored as "+ ".
  char flags[3] = {m_currency ? '+' : ' ', m_thirdFlag ? '+' : ' ', '\0'};
  if (direction == kLoad) {
    flags[0] = flags[1] = ' ';
  }
  ExchangeFixed(5, flags, direction);
  if (direction == kLoad) {
    m_currency = flags[0] == '+';
    m_thirdFlag = flags[1] == '+';
  }
}

AccountKey::AccountKey(CIndex* index, const char* account, const char* subaccount)
    : CKeyObj(index) {
  SetFixedText(m_account, account);
  SetFixedText(m_subaccount, subaccount);
}

void AccountKey::FillKey() {
  // Both codes go in at full width, so a blank subaccount still counts as three blanks.
  m_pStoreObj->FX_String(0, m_account, kAccountCodeWidth, kStore);
  m_pStoreObj->FX_String(1, m_subaccount, kAccountCodeWidth, kStore);
}
