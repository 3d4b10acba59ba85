// SubcontoRecord: the analytic objects (table 4).
//
// An object is named by its 20-character identifier: the subconto kind
// (characters 1 to 5), the codes of up to two ancestors (6 to 15) and its
// own code (16 to 20). The table keeps the three parts in three fields;
// the record holds them as one identifier.
#pragma once

#include <string>

#include "model/info_base_record.h"

class SubcontoRecord : public InfoBaseRecord {
 public:
  explicit SubcontoRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  char m_identifier[kSubcontoWidth + 1] = "                    ";
  std::string m_text;       // field 3
  long double m_price = 0;  // field 4

 protected:
  void FieldExchange(int direction) override;
};
