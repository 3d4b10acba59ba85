/*
 * Turns the damage a table has recorded in m_damage, together with the engine's code, into a
 * Russian message for the user. The code picks which damage fields are read, so both must belong
 * to the same failure. Table and column names and the stored value go through AnsiToUtf8 before
 * they are joined to the UTF-8 literals. An empty result means that there is no text for the code.
 */
#include "app/table_damage_text.h"

#include <cstdio>

#include "app/ui_text.h"
#include "engine/engine_codes.h"
#include "engine/table.h"
#include "runtime/code_page.h"
#include "runtime/string_table.h"

namespace {

std::string Quoted(const std::string& ansi) {
  return "\"" + AnsiToUtf8(ansi) + "\"";
}

// What a table of another version is, or that its memo file is missing.
std::string OtherVersionText(const CTableDamage& damage) {
  char version[8];
  std::snprintf(version, sizeof version, "%02Xh", damage.otherVersion);
  if (damage.otherVersionName.empty())
    return std::string("Отсутствует файл примечаний (.FPT), который требует байт версии ") +
           version + "!";
  return "Таблица другой версии: " + damage.otherVersionName + " (байт версии " + version +
         "), программа ее не читает!";
}

}  // namespace

std::string TableDamageText(const CTable& table, int16_t code) {
  const CTableDamage& damage = table.m_damage;
  const std::string name = AnsiToUtf8(table.GetName());
  switch (code) {
    case TE_BAD_VALUE:
      return UiText(IDS_DATA_FILE_DAMAGED) + "\n" + name + "\nЗапись " +
             std::to_string(damage.recNo) + ", поле " + AnsiToUtf8(damage.column) + ": " +
             Quoted(damage.text) + "!";
    case TE_UNCOUNTED_RECORDS:
      return UiText(IDS_DATA_FILE_DAMAGED) + "\n" + name +
             "\nЗаписей в заголовке: " + std::to_string(damage.countedRecords) +
             ", в файле: " + std::to_string(damage.recordsInFile) + "!";
    case TE_KEY_MISMATCH:
      return UiText(IDS_INDEX_OPEN_ERROR) + "\n" + name + "\nЗапись " +
             std::to_string(damage.recNo) + " не соответствует индексу!";
    case TE_NOT_DATA_FILE:
      // Zero means that no other version was recorded, so the result stays empty as for an
      // unhandled code.
      if (damage.otherVersion == 0)
        return std::string();
      return UiText(IDS_DATA_FILE_DAMAGED) + "\n" + name + "\n" + OtherVersionText(damage);
    default:
      return std::string();
  }
}

std::string TableDamageText(const CDatabaseStaticObj* object, int16_t code) {
  // TE_NOT_DATA_FILE is left out, so this overload returns an empty text for it even when the
  // table overload has one.
  const bool damageCode =
      code == TE_BAD_VALUE || code == TE_UNCOUNTED_RECORDS || code == TE_KEY_MISMATCH;
  // static_cast checks nothing at run time, so the type test has to come first.
  if (!damageCode || object == nullptr || object->GetObjType() != OT_TABLE)
    return std::string();
  return TableDamageText(*static_cast<const CTable*>(object), code);
}
