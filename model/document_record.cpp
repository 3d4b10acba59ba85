/*
 * Moves a document's three fields and fills its key, passing the key text at its current length.
 */
#include "model/document_record.h"

void DocumentRecord::FieldExchange(int direction) {
  FX_Char(0, m_type, direction);
  ExchangeText(1, m_key, direction);
  ExchangeText(2, m_data, direction);
}

void DocumentKey::FillKey() {
  m_pStoreObj->FX_Char(0, m_type, kStore);
  m_pStoreObj->FX_String(1, m_key.data(), static_cast<long>(m_key.size()), kStore);
}
