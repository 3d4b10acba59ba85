// CTable: one table of the data dictionary, a .DBF data file with, when the
// table has indexes, its production .CDX index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database_static_obj.h"

class CDataDictionary;
class CField;
class CFreezer;
class CIndex;
class CStoreObj;

// The kind of directory a table file lies in; CDataDictionary::GetFilePath
// gives the directory of each kind.
enum TableType {
  TT_SYS = 1,   // system path
  TT_ADM = 2,   // administrative path
  TT_USER = 3,  // user path
};

// How a table is opened.
enum ShareModeCtl {
  SMC_SHARED = 1,     // other programs may open the table too
  SMC_EXCLUSIVE = 2,  // data and index files opened for exclusive use
};

// The name of the tag that lists exactly the records marked deleted, kept
// by tables whose table line asks for it.
inline constexpr const char* kDeletedRecordTag = "IDELETED";

// The state a table needs to be opened, made by the dictionary when it reads
// the table line: the data file name and what the open files need. The file
// handles join it with the table-library layer.
struct CTableOpenState {
  std::string fileName;          // data file name without extension
  bool keepsDeletedTag = false;  // the production index has kDeletedRecordTag
  bool indexHeld = false;        // key operations need no index lock of their own
};

// A table: name, description, directory kind, fields and indexes in the
// order of their lines in the dictionary file (their numbers, from 0).
// Constructed only by the dictionary, which owns it.
class CTable : public CDatabaseStaticObj {
 public:
  ObjectType GetObjType() const override { return OT_TABLE; }

  // Field number n; null when n is out of range. Sets m_nLastError to 0.
  CField* GetField(int n);
  // The first field whose name equals name exactly; null when none or when
  // name is null. Sets m_nLastError to 0.
  CField* GetField(const char* name);
  // Index number n; null when n is out of range. Sets m_nLastError to 0.
  CIndex* GetIndex(int n);
  // The first index whose name equals name exactly; null when none or when
  // name is null. Sets m_nLastError to 0.
  CIndex* GetIndex(const char* name);

  // The data file name without extension, as the table line gives it.
  const std::string& GetFileName() const;
  // The path given to the table library: the dictionary's directory of the
  // table's kind followed by the file name (".dbf" and ".cdx" are added
  // there).
  std::string GetDataFilePath() const;

  CDataDictionary* m_pDictionary = nullptr;  // the owner
  int16_t m_nLastError = 0;
  TableType m_tableType = TT_SYS;
  int16_t m_nFields = 0;
  int16_t m_nIndexes = 0;
  // While true, New, Update and Delete keep the tags up to date.
  int16_t m_bIndexing = 1;
  // One field per field number.
  std::vector<CField*> m_fields;
  // One index per index number, followed by one null entry; empty when the
  // table has no index.
  std::vector<CIndex*> m_indexes;
  // The freezer that holds the table, or null.
  CFreezer* m_pFreezer = nullptr;
  // The store objects working on the table.
  std::vector<CStoreObj*> m_storeObjs;
  ShareModeCtl m_shareMode = SMC_SHARED;
  std::unique_ptr<CTableOpenState> m_pOpenState;

 private:
  friend class CDataDictionary;
  CTable() = default;
  // Fills the table from the fields of its table line (the kind left out);
  // false when the line is wrong.
  bool ReadTableLine(CDataDictionary* owner, const std::vector<std::string_view>& fields);
};
