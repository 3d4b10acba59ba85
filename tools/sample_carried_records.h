// Record classes of the tables that the roll-up carries as files only (the
// general ledger, typical entries, subconto kinds, journals): the program has
// none, the sample-base writer fills these tables through them.
#pragma once

#include <cstdint>
#include <string>

#include "model/info_base_record.h"

// Table 6: amount turnovers of an account or subaccount in a quarter.
class LedgerRecord : public InfoBaseRecord {
 public:
  explicit LedgerRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  std::string m_period;
  char m_account[kAccountCodeWidth + 1] = "   ";
  char m_subaccount[kAccountCodeWidth + 1] = "   ";
  long double m_debit = 0;
  long double m_credit = 0;

 protected:
  void FieldExchange(int direction) override;
};

// Table 8: a typical entry.
class TemplateRecord : public InfoBaseRecord {
 public:
  explicit TemplateRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  std::string m_code;
  std::string m_name;
  std::string m_debit;
  std::string m_credit;

 protected:
  void FieldExchange(int direction) override;
};

// Table 9: a subconto kind.
class SubcontoKindRecord : public InfoBaseRecord {
 public:
  explicit SubcontoKindRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  std::string m_kind;
  std::string m_name;
  int16_t m_nLevels = 1;

 protected:
  void FieldExchange(int direction) override;
};

// Table 11: a journal of operations.
class JournalRecord : public InfoBaseRecord {
 public:
  explicit JournalRecord(CTable* table, CIndex* order = nullptr, CFreezer* freezer = nullptr)
      : InfoBaseRecord(table, order, freezer) {}

  std::string m_code;
  std::string m_name;

 protected:
  void FieldExchange(int direction) override;
};
