// ConstantRecord and ConstantKey: the constants (table 3).
//
// Among them: constants of type "Q" whose name begins with "Q" or "E"
// belong to a document (the name goes on with the document kind and number);
// constants of type "M" whose name begins with "M" hold subconto parameter
// values (the kind in characters 2 to 6 of the name, the parameter number
// in characters 27 to 30).
#pragma once

#include <string>

#include "engine/key_obj.h"
#include "model/info_base_record.h"

class ConstantRecord : public InfoBaseRecord {
 public:
  explicit ConstantRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  char m_type = ' ';     // field 0
  std::string m_number;  // field 1
  std::string m_name;    // field 2
  std::string m_value;   // field 3

 protected:
  void FieldExchange(int direction) override;
};

// Index 1 of table 3: type and name, always both (a partial key cuts the
// name).
class ConstantKey : public CKeyObj {
 public:
  explicit ConstantKey(CIndex* index, int components = 0, int characters = 0)
      : CKeyObj(index, components, characters) {}

  void FillKey() override;

  char m_type = ' ';
  std::string m_name;
};
