// The messages about damage found in the files of a table: a value that its
// column cannot hold, records beyond the header's count, an index that does
// not belong to the data. Each names the table and what was found.
#ifndef ZEB_APP_TABLE_DAMAGE_TEXT_H_
#define ZEB_APP_TABLE_DAMAGE_TEXT_H_

#include <cstdint>
#include <string>

class CDatabaseStaticObj;
class CTable;

// For the codes TE_BAD_VALUE, TE_UNCOUNTED_RECORDS and TE_KEY_MISMATCH of
// `table`, and for TE_NOT_DATA_FILE when the file is a whole table of
// another version (or one whose memo file is missing): the string-table text
// (11030 for the data file, 11032 for the index), a line with the table's
// name and a line saying what was found (from the table's m_damage). Empty
// for any other code. UTF-8.
std::string TableDamageText(const CTable& table, int16_t code);

// The same for the engine object of a fatal error, when it is a table.
std::string TableDamageText(const CDatabaseStaticObj* object, int16_t code);

#endif  // ZEB_APP_TABLE_DAMAGE_TEXT_H_
