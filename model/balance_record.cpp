/*
 * Moves a balance between its members and table fields 0 to 7, and fills its four-part key.
 */
#include "model/balance_record.h"

void BalanceRecord::FieldExchange(int direction) {
  ExchangeAccountCode(0, m_account, direction);
  ExchangeAccountCode(1, m_subaccount, direction);
  ExchangeFixed(2, m_subconto, direction);
  ExchangeText(3, m_currency, direction);
  FX_LongDouble(4, m_amount, direction);
  FX_LongDouble(5, m_currencyAmount, direction);
  if (direction == kStore) {
    // The scaling is done on a copy, so m_quantity stays in natural units: 2.5 is stored as 25 and
    // loads back as 2.5.
    long double stored = m_quantity * 10;
    FX_LongDouble(6, stored, direction);
  } else {
    FX_LongDouble(6, m_quantity, direction);
    m_quantity /= 10;
  }
  FX_Int(7, m_nPass, direction);
}

void BalanceKey::FillKey() {
  m_pStoreObj->FX_String(0, m_account, kAccountCodeWidth, kStore);
  m_pStoreObj->FX_String(1, m_subaccount, kAccountCodeWidth, kStore);
  // Currency goes before subconto, following the index's component order and not the field
  // numbers.
  m_pStoreObj->FX_String(3, m_currency.data(), static_cast<long>(m_currency.size()), kStore);
  m_pStoreObj->FX_String(2, m_subconto, kSubcontoWidth, kStore);
}
