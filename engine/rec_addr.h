// CRecAddr: the address of one record of a table, its record number.
//
// A record address is what a store object's current record is kept as; the
// program copies it to come back to a record later (CStoreObj::Goto by
// record address).
#pragma once

#include <cstdint>

#include "engine/database_static_obj.h"

class CRecAddr {
 public:
  // No record (record number 0).
  CRecAddr() = default;
  // The record number of *p when p is a record address or a store object;
  // 0 otherwise (also for null).
  explicit CRecAddr(CRecAddr* p);
  CRecAddr(const CRecAddr& other) : m_lRecNo(other.m_lRecNo) {}
  CRecAddr& operator=(const CRecAddr& other) {
    m_lRecNo = other.m_lRecNo;
    return *this;
  }
  virtual ~CRecAddr() = default;

  virtual ObjectType GetObjType() const { return OT_RECADDR; }

  // The same record number.
  bool operator==(const CRecAddr& other) const { return m_lRecNo == other.m_lRecNo; }

  // The record number; 0 means no record.
  int32_t GetLongVal() const { return m_lRecNo; }
  void SetLongVal(int32_t recNo) { m_lRecNo = recNo; }

  int32_t m_lRecNo = 0;     // record number from 1; 0 = no record
  int32_t m_lReserved = 0;  // kept 0
};
