/*
 * Moves a constant's four fields and fills its key from fields 0 and 2, leaving out the number in
 * field 1.
 */
#include "model/constant_record.h"

void ConstantRecord::FieldExchange(int direction) {
  FX_Char(0, m_type, direction);
  ExchangeText(1, m_number, direction);
  ExchangeText(2, m_name, direction);
  ExchangeText(3, m_value, direction);
}

void ConstantKey::FillKey() {
  m_pStoreObj->FX_Char(0, m_type, kStore);
  m_pStoreObj->FX_String(2, m_name.data(), static_cast<long>(m_name.size()), kStore);
}
