#include "model/totals_record.h"

void TotalsRecord::FieldExchange(int direction) {
  ExchangeAccountCode(11, m_account, direction);
  ExchangeAccountCode(12, m_subaccount, direction);
  ExchangeFixed(2, m_subconto, direction);
  ExchangeText(0, m_period, direction);
  ExchangeText(3, m_currency, direction);
  FX_Char(1, m_kind, direction);
  // Quantity totals: the table holds ten times the value. The kind is known
  // here in both directions, field 1 coming first.
  const bool scaled = m_kind == kQuantityTotalsKind;
  for (int i = 0; i < kTotalsSumCount; ++i) {
    if (direction == kStore && scaled) {
      long double stored = m_sums[i] * 10;
      FX_LongDouble(4 + i, stored, direction);
    } else {
      FX_LongDouble(4 + i, m_sums[i], direction);
      if (direction == kLoad && scaled) {
        m_sums[i] /= 10;
      }
    }
  }
}

int FilledComponents(const CKeyObj& key, int total) {
  if (key.m_nComponents == 0 && key.m_nExtraChars == 0) {
    return total;
  }
  return key.m_nComponents + (key.m_nExtraChars > 0 ? 1 : 0);
}

void TotalsKey::FillKey() {
  // Index components: period, kind, account, subaccount, currency,
  // subconto; account and subaccount count as one component here.
  const int filled = FilledComponents(*this, 6);
  CStoreObj& record = *m_pStoreObj;
  if (filled >= 1) {
    record.FX_String(0, m_period.data(), static_cast<long>(m_period.size()), kStore);
  }
  if (filled >= 2) {
    record.FX_Char(1, m_kind, kStore);
  }
  if (filled >= 3) {
    record.FX_String(11, m_account, kAccountCodeWidth, kStore);
  }
  if (filled > 3) {
    record.FX_String(12, m_subaccount, kAccountCodeWidth, kStore);
  }
  if (filled >= 5) {
    record.FX_String(3, m_currency.data(), static_cast<long>(m_currency.size()), kStore);
  }
  if (filled >= 6) {
    record.FX_String(2, m_subconto, kSubcontoWidth, kStore);
  }
}
