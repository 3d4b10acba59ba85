/*
 * Takes over the record number of an address or store object.
 */
#include "engine/rec_addr.h"

CRecAddr::CRecAddr(CRecAddr* p) {
  if (p != nullptr && (p->GetObjType() == OT_RECADDR || p->GetObjType() == OT_STOREOBJ))
    m_lRecNo = p->m_lRecNo;
}
