/*
 * Reads a dictionary text file into arrays of table, field and index objects and looks tables up
 * in them. One reader goes over the file three times: the first pass takes the header and the
 * totals, the second counts the lines of each table, the third fills the objects. Since the totals
 * are known before the arrays are allocated, the arrays do not grow and the pointers that tables
 * hold into them stay valid until the contents are dropped. The passes only return an outcome;
 * Open turns it into the error code, the message box and the call of the error handler.
 */
#include "engine/data_dictionary.h"

#include <climits>
#include <cstdio>
#include <new>

#include "engine/dictionary_line.h"
#include "engine/dictionary_line_reader.h"
#include "runtime/code_page.h"

void WriteMessageBoxToStderr(const char* caption, const char* text) {
  // Null texts are replaced because printing a null string with %s is undefined.
  std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
}

CDataDictionary::CDataDictionary(const char* sysPath, const char* admPath, const char* userPath,
                                 const char* fileName) {
  // Field exchange translates with these tables; build them before any
  // table can be used.
  OemToAnsiTable();
  AnsiToOemTable();
  // The paths are set before Open, which puts the system path in front of the file name.
  SetSysFilePath(sysPath);
  SetAdmFilePath(admPath);
  SetUserFilePath(userPath);
  Open(fileName);
}

CDataDictionary::~CDataDictionary() {
  Close();
}

void CDataDictionary::ReportFatal(int16_t code, CDatabaseStaticObj* object) {
  // The code is stored first because the handler may throw and not come back here. For the same
  // reason a caller finishes its own clean-up before calling this.
  m_nLastError = code;
  if (m_pfnErrorHandler != nullptr)
    m_pfnErrorHandler(object != nullptr ? object : this, code);
}

// ---- Paths

bool CDataDictionary::SetPath(std::string& path, const char* text) {
  // When the assignment runs out of memory, the string keeps its former value, so the old path
  // stays in force.
  try {
    path = text != nullptr ? text : "";
  } catch (const std::bad_alloc&) {
    ReportFatal(TE_NO_MEMORY);
    return false;
  }
  return true;
}

bool CDataDictionary::SetSysFilePath(const char* path) {
  return SetPath(m_sysPath, path);
}
bool CDataDictionary::SetAdmFilePath(const char* path) {
  return SetPath(m_admPath, path);
}
bool CDataDictionary::SetUserFilePath(const char* path) {
  return SetPath(m_userPath, path);
}

const std::string& CDataDictionary::GetFilePath(TableType type) const {
  // The function returns a reference, so the empty result needs an object that outlives the call.
  static const std::string kNone;
  switch (type) {
    case TT_SYS:
      return m_sysPath;
    case TT_ADM:
      return m_admPath;
    case TT_USER:
      return m_userPath;
  }
  return kNone;
}

// ---- Tables

CTable* CDataDictionary::GetTable(int n) {
  if (n < 0 || n >= m_nTables)
    return nullptr;
  return &m_tables[static_cast<size_t>(n)];
}

CTable* CDataDictionary::GetTable(const char* name) {
  if (name == nullptr)
    return nullptr;
  // The scan goes in file order, so of two tables with the same name the first is found.
  for (int n = 0; n < m_nTables; ++n) {
    if (std::string_view(name) == m_tables[static_cast<size_t>(n)].GetName()) {
      return &m_tables[static_cast<size_t>(n)];
    }
  }
  return nullptr;
}

// ---- Open and Close

bool CDataDictionary::Open(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') {
    ReportFatal(TE_NO_FILE_NAME);
    return false;
  }
  // Also brings the counts to 0, from which CountRecordLines counts up.
  Close();
  m_nLastError = TE_OK;

  ReadOutcome outcome;
  int lineNumber = 0;
  {
    // The reader lives only in this block and is gone before the outcome of the passes is
    // reported. Its line number is therefore copied out at the end of the block.
    DictionaryLineReader reader;
    try {
      if (!reader.Open(m_sysPath + fileName)) {
        ReportFatal(TE_DICTIONARY_NOT_OPENED);
        return false;
      }
      outcome = ReadFile(reader);
    } catch (const std::bad_alloc&) {
      outcome = ReadOutcome::kNoMemory;
    }
    lineNumber = reader.LineNumber();
  }

  if (outcome == ReadOutcome::kRead) {
    try {
      m_pLibraryContext = std::make_unique<CLibraryContext>();
      // Set last, so IsOpen does not become true for a dictionary without its library context.
      m_bOpen = 1;
    } catch (const std::bad_alloc&) {
      DropContents();
      m_nLastError = TE_NO_MEMORY;
      if (m_pfnMessageBox != nullptr) {
        std::string text = std::string(fileName) + " - line # " + std::to_string(lineNumber);
        m_pfnMessageBox(kDictionaryErrorCaption, text.c_str());
      }
      ReportFatal(TE_NO_MEMORY);
      return false;
    }
    return true;
  }

  // The dictionary is put in order before the error handler runs, since the
  // program's handler does not return.
  DropContents();
  switch (outcome) {
    case ReadOutcome::kSyntaxError:
      ReportSyntaxError(fileName, lineNumber);
      break;
    case ReadOutcome::kSyntaxErrorAtEnd:
      ReportSyntaxError(fileName, lineNumber < INT_MAX ? lineNumber + 1 : lineNumber);
      break;
    case ReadOutcome::kReadFailed:
      ReportFatal(TE_DICTIONARY_NOT_OPENED);
      break;
    case ReadOutcome::kNoMemory:
    case ReadOutcome::kRead:
      // Running out of memory during the passes only sets the code. kRead has already returned
      // above and stands here to complete the switch.
      m_nLastError = TE_NO_MEMORY;
      break;
  }
  return false;
}

void CDataDictionary::Close() {
  if (!IsOpen())
    return;
  // The tables are closed while their fields and indexes still exist; DropContents destroys them
  // afterwards.
  for (int n = 0; n < m_nTables; ++n)
    m_tables[static_cast<size_t>(n)].CloseAccess(SC_FORCE);
  DropContents();
  m_nLastError = TE_OK;
}

// Unlike Close, this does not ask whether the dictionary is open, so Open can use it on contents
// that are only partly built. It leaves m_nLastError and the dictionary number as they are.
void CDataDictionary::DropContents() {
  m_pLibraryContext.reset();
  m_tables.reset();
  m_indexes.reset();
  m_fields.reset();
  m_nTables = 0;
  m_nFields = 0;
  m_nIndexes = 0;
  m_bOpen = 0;
}

void CDataDictionary::ReportSyntaxError(const char* fileName, int lineNumber) {
  m_nLastError = TE_DICTIONARY_SYNTAX;
  // The box comes before the error handler, since nothing after the handler is sure to run.
  if (m_pfnMessageBox != nullptr) {
    std::string text = std::string(fileName) + " - line # " + std::to_string(lineNumber);
    m_pfnMessageBox(kDictionaryErrorCaption, text.c_str());
  }
  ReportFatal(TE_DICTIONARY_SYNTAX);
}

// ---- The passes over the file

namespace {

// Adds one to a 16-bit count; false when the count is full.
bool CountOne(int16_t& count) {
  // The counts are int16_t, so 32767 is the highest; one more line makes the file a syntax error
  // instead of wrapping the count.
  if (count == INT16_MAX)
    return false;
  ++count;
  return true;
}

}  // namespace

// Runs the passes in their fixed order and stops at the first that does not end with kRead.
// Allocation failures are not caught here but in Open, which also drops what was already
// allocated.
CDataDictionary::ReadOutcome CDataDictionary::ReadFile(DictionaryLineReader& reader) {
  ReadOutcome outcome = ReadHeader(reader);
  if (outcome == ReadOutcome::kRead)
    outcome = CountRecordLines(reader);
  if (outcome != ReadOutcome::kRead)
    return outcome;

  m_tables.reset(new CTable[static_cast<size_t>(m_nTables)]);
  m_fields.reset(new CField[static_cast<size_t>(m_nFields)]);
  m_indexes.reset(new CIndex[static_cast<size_t>(m_nIndexes)]);

  outcome = CountLinesPerTable(reader);
  if (outcome != ReadOutcome::kRead)
    return outcome;
  for (int n = 0; n < m_nTables; ++n) {
    CTable& table = m_tables[static_cast<size_t>(n)];
    // The lists get their full length now, filled with null, and FillObjects then stores each
    // pointer by position.
    table.m_fields.assign(static_cast<size_t>(table.m_nFields), nullptr);
    // The index list has one entry more than there are indexes, and the last stays null: two
    // indexes give three entries. Without indexes the list stays empty.
    if (table.m_nIndexes > 0)
      table.m_indexes.assign(static_cast<size_t>(table.m_nIndexes) + 1, nullptr);
  }
  return FillObjects(reader);
}

CDataDictionary::ReadOutcome CDataDictionary::ReadHeader(DictionaryLineReader& reader) {
  std::string line;
  if (!reader.ReadLine(line)) {
    return reader.Failed() ? ReadOutcome::kReadFailed : ReadOutcome::kSyntaxErrorAtEnd;
  }
  std::vector<std::string_view> fields = SplitLineFields(line);
  // The later passes read the header as an ordinary line, so it must not
  // look like a record line.
  if (KindOfLine(line) != RecordLineKind::kOther)
    return ReadOutcome::kSyntaxError;
  // The first field needs at least its two marker characters, which are cut off to get the name.
  if (fields.size() < 3 || fields[0].size() < 2 || fields[2].size() > kMaxNumberToken) {
    return ReadOutcome::kSyntaxError;
  }
  SetNameAndDescription(fields[0].substr(2), fields[1]);
  m_nDictionaryNumber = static_cast<int16_t>(ReadLineInteger(fields[2]));
  return ReadOutcome::kRead;
}

// Goes on from the line after the header, without a rewind. A field or index line before the first
// table line has no owner and is a syntax error.
CDataDictionary::ReadOutcome CDataDictionary::CountRecordLines(DictionaryLineReader& reader) {
  std::string line;
  while (reader.ReadLine(line)) {
    switch (KindOfLine(line)) {
      case RecordLineKind::kTable:
        if (!CountOne(m_nTables))
          return ReadOutcome::kSyntaxError;
        break;
      case RecordLineKind::kField:
        if (m_nTables == 0 || !CountOne(m_nFields))
          return ReadOutcome::kSyntaxError;
        break;
      case RecordLineKind::kIndex:
        if (m_nTables == 0 || !CountOne(m_nIndexes))
          return ReadOutcome::kSyntaxError;
        break;
      case RecordLineKind::kOther:
        break;
    }
  }
  return reader.Failed() ? ReadOutcome::kReadFailed : ReadOutcome::kRead;
}

// Starts again at the top of the file, where the header now passes as a line of kind kOther.
CDataDictionary::ReadOutcome CDataDictionary::CountLinesPerTable(DictionaryLineReader& reader) {
  if (!reader.Rewind())
    return ReadOutcome::kReadFailed;
  std::string line;
  CTable* table = nullptr;
  int tables = 0;
  while (reader.ReadLine(line)) {
    RecordLineKind kind = KindOfLine(line);
    if (kind == RecordLineKind::kTable) {
      // More table lines than the first pass counted: the file has changed.
      if (tables == m_nTables)
        return ReadOutcome::kSyntaxError;
      table = &m_tables[static_cast<size_t>(tables++)];
    } else if (kind == RecordLineKind::kField || kind == RecordLineKind::kIndex) {
      // Checked again even though the first pass did so, because the file may have changed since.
      if (table == nullptr)
        return ReadOutcome::kSyntaxError;
      int16_t& count = kind == RecordLineKind::kField ? table->m_nFields : table->m_nIndexes;
      if (!CountOne(count))
        return ReadOutcome::kSyntaxError;
    }
  }
  return reader.Failed() ? ReadOutcome::kReadFailed : ReadOutcome::kRead;
}

// Keeps two sets of positions: tables, fields and indexes run through the whole file, while
// tableFields and tableIndexes start at 0 with each table.
CDataDictionary::ReadOutcome CDataDictionary::FillObjects(DictionaryLineReader& reader) {
  if (!reader.Rewind())
    return ReadOutcome::kReadFailed;
  std::string line;
  CTable* table = nullptr;
  int tables = 0, fields = 0, indexes = 0;
  int tableFields = 0, tableIndexes = 0;
  // Each table must get exactly the lines the second pass counted.
  auto tableComplete = [&]() {
    return table == nullptr ||
           (tableFields == table->m_nFields && tableIndexes == table->m_nIndexes);
  };
  while (reader.ReadLine(line)) {
    RecordLineKind kind = KindOfLine(line);
    if (kind == RecordLineKind::kOther)
      continue;
    std::vector<std::string_view> lineFields = RecordLineFields(line);
    if (kind == RecordLineKind::kTable) {
      // The previous table is checked when the next one begins. If 3 fields were counted for it
      // and only 2 came, the error is reported at this table line; the last table is checked after
      // the loop.
      if (!tableComplete() || tables == m_nTables)
        return ReadOutcome::kSyntaxError;
      table = &m_tables[static_cast<size_t>(tables++)];
      tableFields = tableIndexes = 0;
      if (!table->ReadTableLine(this, lineFields))
        return ReadOutcome::kSyntaxError;
    } else if (kind == RecordLineKind::kField) {
      // Both limits are tested before anything is stored, so extra lines cannot write past the
      // shared array or the table's own list.
      if (table == nullptr || fields == m_nFields || tableFields == table->m_nFields) {
        return ReadOutcome::kSyntaxError;
      }
      // The fields of all tables lie one after another in one array. With tables of 3 and 2
      // fields, the second table's fields are m_fields[3] and m_fields[4], listed in that table at
      // 0 and 1.
      CField* field = &m_fields[static_cast<size_t>(fields++)];
      if (!field->ReadFieldLine(table, lineFields))
        return ReadOutcome::kSyntaxError;
      table->m_fields[static_cast<size_t>(tableFields++)] = field;
    } else {
      if (table == nullptr || indexes == m_nIndexes || tableIndexes == table->m_nIndexes) {
        return ReadOutcome::kSyntaxError;
      }
      CIndex* index = &m_indexes[static_cast<size_t>(indexes++)];
      if (!index->ReadIndexLine(table, lineFields))
        return ReadOutcome::kSyntaxError;
      table->m_indexes[static_cast<size_t>(tableIndexes++)] = index;
    }
  }
  if (reader.Failed())
    return ReadOutcome::kReadFailed;
  // Fewer lines than counted can be noticed only here, so the error is placed after the last line.
  if (!tableComplete() || tables != m_nTables || fields != m_nFields || indexes != m_nIndexes) {
    return ReadOutcome::kSyntaxErrorAtEnd;
  }
  return ReadOutcome::kRead;
}
