// DocumentRecord and DocumentKey: the documents (table 10). The records of
// a document that made an operation (type "Q") are keyed by the document
// kind followed by the document number: its header and its lines.
#pragma once

#include <string>

#include "engine/key_obj.h"
#include "model/info_base_record.h"

class DocumentRecord : public InfoBaseRecord {
 public:
  explicit DocumentRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  char m_type = ' ';   // field 0
  std::string m_key;   // field 1: document kind and number
  std::string m_data;  // field 2

 protected:
  void FieldExchange(int direction) override;
};

// Index 0 of table 10: field 0 and field 1, always both (a partial key cuts
// field 1).
class DocumentKey : public CKeyObj {
 public:
  explicit DocumentKey(CIndex* index, int components = 0, int characters = 0)
      : CKeyObj(index, components, characters) {}

  void FillKey() override;

  char m_type = ' ';
  std::string m_key;
};
