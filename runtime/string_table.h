// The program's string table: its numbered messages.
//
// Every numbered text the program shows is held here, in one place, in code
// page 1251. Message boxes, the progress line and the error texts take their
// words from here by number.
#ifndef ZEB_RUNTIME_STRING_TABLE_H_
#define ZEB_RUNTIME_STRING_TABLE_H_

#include <string>

// Identifiers of the string-table texts.
enum StringId : unsigned {
  IDS_BUTTON_OK = 2011,      // "Ok"
  IDS_BUTTON_CANCEL = 2012,  // "Отмена"
  IDS_BUTTON_ABORT = 2013,   // "Отказ"
  IDS_BUTTON_RETRY = 2014,   // "Повтор"
  IDS_BUTTON_IGNORE = 2015,  // "Дальше"
  IDS_BUTTON_YES = 2016,     // "Да"
  IDS_BUTTON_NO = 2017,      // "Нет"

  IDS_DATA_FILE_MISSING = 1004,      // a table's data file is missing (name follows)
  IDS_ERROR_CAPTION = 4303,          // caption of the fatal-engine-error box
  IDS_SUCCESS = 7012,                // the roll-up has succeeded
  IDS_PROGRESS_PREFIX = 7013,        // prefix of every progress text
  IDS_DD_FATAL_ERROR = 11002,        // printf format: object name, description, code
  IDS_TABLE_ACCESS_ERROR = 11005,    // a table cannot be accessed (name follows)
  IDS_DICTIONARY_ERROR = 11006,      // the dictionary file is faulty or lacks a table
  IDS_CONFIG_FILES_ERROR = 11008,    // table 0 is empty in shared mode
  IDS_ABNORMAL_END = 11010,          // question: an interrupted run; Yes re-indexes
  IDS_STRUCTURE_MISMATCH = 11029,    // a table differs from the dictionary (name follows)
  IDS_DATA_FILE_DAMAGED = 11030,     // a table's data file is damaged (name follows)
  IDS_INDEX_OPEN_ERROR = 11032,      // an index file cannot be opened (name follows)
  IDS_ABNORMAL_END_SHARED = 11033,   // an interrupted run found in shared mode
  IDS_APP_TITLE = 57344,             // caption of every message box
  IDS_CANNOT_OPEN_NEW_BASE = 57620,  // an information base cannot be opened in the job
};

// Longest text LoadText returns.
constexpr size_t kMaxLoadedTextLength = 255;

// The text with this identifier in code page 1251, at most
// kMaxLoadedTextLength characters; empty when there is no such text.
std::string LoadText(unsigned id);

#endif  // ZEB_RUNTIME_STRING_TABLE_H_
