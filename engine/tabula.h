// TABULA, the table engine: dictionary-driven access to the dBASE/FoxPro
// tables of an information base.
//
// The program keeps one CDataDictionary, points its three directories at the
// base, sets its error handler and opens the dictionary file; the
// dictionary then holds a CTable per table, with the table's CField and
// CIndex descriptions, by number and by name. Every engine operation
// answers success as a bool and leaves its code in m_nLastError
// (engine_codes.h).
//
// Tables are opened with CTable::OpenAccess. The program derives record
// classes from CStoreObj (a cursor and the record exchange, overriding
// FieldExchange) and key classes from CKeyObj (overriding FillKey); a
// CRecAddr keeps a record's place; a CFreezer freezes a set of tables for a
// run of changes.
#pragma once

#include "engine/data_dictionary.h"
#include "engine/database_static_obj.h"
#include "engine/engine_codes.h"
#include "engine/field.h"
#include "engine/freezer.h"
#include "engine/index.h"
#include "engine/key_obj.h"
#include "engine/library_context.h"
#include "engine/rec_addr.h"
#include "engine/store_obj.h"
#include "engine/table.h"
