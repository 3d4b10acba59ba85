// CDataDictionary: the root object of the table engine.
//
// A data dictionary is a text file in code page 866 that lists the tables of
// an information base, each with its fields and indexes and the kind of
// directory it lives in. The dictionary reads that file (Open), builds one
// description object per table (CTable), field (CField) and index (CIndex),
// owns them until Close, and keeps the three directories in which table
// files lie, the error handler and the freeze timing that the other engine
// classes use.
//
// The file:
//   - Lines end at a line feed; trailing carriage returns and line feeds are
//     removed, trailing blanks kept. Each line is converted to code page 1251
//     when read, so names, descriptions and expressions are held in 1251.
//   - A line holds at most 1023 characters, its line feed included: the rest
//     of a longer line is read as the next line.
//   - A line beginning with "#" is a comment; it still counts as a line in
//     error messages.
//   - Fields of a line are separated by "|"; a run of "|" is one separator
//     and separators at the start are ignored, so an empty field moves all
//     later fields up one place. Texts are cut of trailing blanks and tabs;
//     numbers are decimal integers with optional leading blanks and sign,
//     read up to the first other character (0 when there is no number).
//   - The first line that is not a comment is the header:
//       MMname|description|number        (MM: two marker characters)
//     It must not begin with T, F or I.
//   - Every later line is a record line, its kind in its first character (T,
//     F or I, either case), its fields from the third character on; lines of
//     any other kind are ignored:
//       T|name|description|S, A or U|file name|keeps deleted-record tag (0/1)
//       F|name|description|attributes|length|decimals|column|type|column length|column decimals
//       I|name|description|unique (0/1)|key definition|tag name
//     Field and index lines belong to the last table line before them.
//   - A key definition is a comma list of components FIELD{expression}: a
//     field of the same table whose line comes before the index line and the
//     component's key expression; commas inside braces belong to the
//     expression.
//   - Limits (longer tokens are syntax errors): names of tables, fields and
//     files, column names and numbers up to 99 characters; index name, key
//     definition and tag name up to 255; a component's field name up to 29
//     and its expression up to 127; the joined key expression up to 255, and
//     tag name, key expression and filter with three terminators up to 256.
//
// Numbering, used by the program: a table's number is the position of its
// table line among all table lines, from 0; a field's number the position of
// its field line among the field lines of its table, from 0; an index's
// number likewise among the index lines of its table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/database_static_obj.h"
#include "engine/engine_codes.h"
#include "engine/field.h"
#include "engine/index.h"
#include "engine/library_context.h"
#include "engine/table.h"

class DictionaryLineReader;

// Called as (engine object, code) when an operation fails fatally; the
// object is the one concerned (the table for table-level conditions). The
// program's handler may throw: the engine has put its own state in order
// before it calls the handler.
using ErrorHandlerFn = void (*)(CDatabaseStaticObj* object, int16_t code);

// Called as (table, event) while a freeze waits for a table: event 1 when
// the wait begins, 101 when it ends.
using WaitNotifyFn = void (*)(CTable* table, int16_t event);

// Shows an engine message box: a warning box, task-modal, without an owner
// window. The texts are those the engine was given (the dictionary's file
// name as the program passed it).
using MessageBoxFn = void (*)(const char* caption, const char* text);

// The engine's message box when the program sets none: writes the caption
// and the text as one line to standard error.
void WriteMessageBoxToStderr(const char* caption, const char* text);

// Caption of the box that reports a syntax error of the dictionary file.
inline constexpr const char* kDictionaryErrorCaption = "DD Error";

class CDataDictionary : public CDatabaseStaticObj {
 public:
  // Sets the system, administrative and user paths, in that order, then
  // opens fileName. All four may be null; a null fileName makes that Open
  // fail with TE_NO_FILE_NAME (with no handler set yet, nothing else
  // happens). Builds the process's code-page translation tables the first
  // time.
  CDataDictionary(const char* sysPath = nullptr, const char* admPath = nullptr,
                  const char* userPath = nullptr, const char* fileName = nullptr);
  // Closes the dictionary.
  ~CDataDictionary() override;

  ObjectType GetObjType() const override { return OT_DATADICTIONARY; }

  // Reads the dictionary file found at the system path followed by fileName.
  // An open dictionary is closed first. True when the file was read
  // completely; otherwise false with the dictionary closed and:
  //   TE_NO_FILE_NAME          fileName null or empty (an open dictionary
  //                            stays open), error handler;
  //   TE_DICTIONARY_NOT_OPENED the file cannot be opened or read, error
  //                            handler;
  //   TE_DICTIONARY_SYNTAX     a line is wrong: the "DD Error" box with the
  //                            text fileName + " - line # " + its number
  //                            (counted from 1, comment lines included),
  //                            then the error handler;
  //   TE_NO_MEMORY             out of memory while reading (no handler, no
  //                            box), or for the library context (the box
  //                            as for a syntax error, then the handler).
  bool Open(const char* fileName);
  // Closes every table (CloseAccess(SC_FORCE)), destroys all tables, fields
  // and indexes and releases the library
  // context; counts become 0. Does nothing when not open. Sets m_nLastError
  // to 0.
  void Close();
  // A dictionary file has been read.
  bool IsOpen() const { return m_bOpen != 0; }

  // Table number n; null when n is negative or not below the table count.
  CTable* GetTable(int n);
  // The first table whose name equals name exactly (case-sensitive); null
  // when none or when name is null.
  CTable* GetTable(const char* name);

  int GetTableCount() const { return m_nTables; }
  // Fields of all tables together.
  int GetFieldCount() const { return m_nFields; }
  // Indexes of all tables together.
  int GetIndexCount() const { return m_nIndexes; }
  // The third field of the header line, kept as read.
  int16_t GetDictionaryNumber() const { return m_nDictionaryNumber; }

  // Each replaces its path by a copy of path; a null path clears it. A path
  // is a plain prefix: a file name is appended without a separator, so a
  // directory path ends with "/". False (TE_NO_MEMORY, error handler) only
  // when memory runs out.
  bool SetSysFilePath(const char* path);
  bool SetAdmFilePath(const char* path);
  bool SetUserFilePath(const char* path);
  // The path of a directory kind; empty for an unset path and for any other
  // value.
  const std::string& GetFilePath(TableType type) const;

  // The table-library context; null while the dictionary is closed.
  CLibraryContext* GetLibraryContext() { return m_pLibraryContext.get(); }

  int16_t m_nLastError = 0;
  // Seconds a freeze waits for a table.
  int16_t m_nFreezeTimeout = 5;
  ErrorHandlerFn m_pfnErrorHandler = nullptr;
  WaitNotifyFn m_pfnWaitNotify = nullptr;
  MessageBoxFn m_pfnMessageBox = WriteMessageBoxToStderr;

 protected:
  // Sets m_nLastError to code and calls the error handler, when set, with
  // object (this dictionary when null).
  void ReportFatal(int16_t code, CDatabaseStaticObj* object = nullptr);

 private:
  // How reading the file ended.
  // kSyntaxErrorAtEnd: a line is missing after the last one (no header, or
  // the file changed between the passes).
  enum class ReadOutcome { kRead, kSyntaxError, kSyntaxErrorAtEnd, kNoMemory, kReadFailed };

  // The three passes over the file: the header and the counts of all lines,
  // the counts per table, the objects filled.
  ReadOutcome ReadFile(DictionaryLineReader& reader);
  ReadOutcome ReadHeader(DictionaryLineReader& reader);
  ReadOutcome CountRecordLines(DictionaryLineReader& reader);
  ReadOutcome CountLinesPerTable(DictionaryLineReader& reader);
  ReadOutcome FillObjects(DictionaryLineReader& reader);
  void ReportSyntaxError(const char* fileName, int lineNumber);
  bool SetPath(std::string& path, const char* text);
  // Destroys what Open made and sets the counts to 0.
  void DropContents();

  int16_t m_bOpen = 0;
  int16_t m_nTables = 0;
  int16_t m_nFields = 0;
  int16_t m_nIndexes = 0;
  int16_t m_nDictionaryNumber = 0;
  std::unique_ptr<CTable[]> m_tables;
  std::unique_ptr<CIndex[]> m_indexes;
  std::unique_ptr<CField[]> m_fields;
  std::unique_ptr<CLibraryContext> m_pLibraryContext;
  std::string m_admPath;
  std::string m_sysPath;
  std::string m_userPath;
};
