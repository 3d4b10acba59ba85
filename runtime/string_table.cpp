/*
 * Keeps the numbered messages in one constant table and hands out copies of them by number.
 * LoadText walks the table from the top, so the order of the entries is free, but of two entries
 * with one number only the upper would be found. Texts with printf placeholders come back
 * unfilled, for the caller to format.
 */
#include "runtime/string_table.h"

#include <string_view>

#include "runtime/ansi_literal.h"

namespace {

struct StringEntry {
  unsigned id;
  std::string_view text;
};

// The program's numbered texts, in code page 1251.
constexpr StringEntry kStringTable[] = {
    {IDS_DATA_FILE_MISSING, "Отсутствует файл данных таблицы"_ansi},
    {IDS_BUTTON_OK, "Ok"_ansi},
    {IDS_BUTTON_CANCEL, "Отмена"_ansi},
    {IDS_BUTTON_ABORT, "Отказ"_ansi},
    {IDS_BUTTON_RETRY, "Повтор"_ansi},
    {IDS_BUTTON_IGNORE, "Дальше"_ansi},
    {IDS_BUTTON_YES, "Да"_ansi},
    {IDS_BUTTON_NO, "Нет"_ansi},
    {IDS_ERROR_CAPTION, "Ошибка"_ansi},
    {IDS_SUCCESS, "Перенос информации завершен успешно"_ansi},
    {IDS_PROGRESS_PREFIX, "Обработка:  "_ansi},
    {IDS_DD_FATAL_ERROR, "Непоправимая ошибка Базы Данных!\n%s %s ,\nКод:  %d"_ansi},
    {IDS_TABLE_ACCESS_ERROR, "Ошибка доступа к таблице!"_ansi},
    {IDS_DICTIONARY_ERROR, "Ошибка в словаре Базы Данных!"_ansi},
    {IDS_CONFIG_FILES_ERROR, "Ошибка файлов конфигурации!"_ansi},
    {IDS_ABNORMAL_END, "Программа была завершена аварийно!"_ansi},
    {IDS_STRUCTURE_MISMATCH, "Структура таблицы не соответствует словарю Базы Данных"_ansi},
    {IDS_DATA_FILE_DAMAGED, "Поврежден файл данных таблицы"_ansi},
    {IDS_INDEX_OPEN_ERROR, "Ошибка открытия индексного файла таблицы"_ansi},
    {IDS_ABNORMAL_END_SHARED,
     "Программа была завершена аварийно!\nДля реиндексирования таблиц Базы Данных\n"
     "запустите программу в монопольном режиме"_ansi},
    {IDS_APP_TITLE, "Ведомир для Windows (Свертка остатков)"_ansi},
    {IDS_CANNOT_OPEN_NEW_BASE, "Нет возможности открыть новую информационную базу!"_ansi},
};

}  // namespace

std::string LoadText(unsigned id) {
  for (const StringEntry& entry : kStringTable) {
    if (entry.id == id) {
      // substr stops at the end of a shorter text, so only longer ones are cut; the limit counts
      // bytes, which are characters in code page 1251.
      return std::string(entry.text.substr(0, kMaxLoadedTextLength));
    }
  }
  // No entry in the table is empty, so an empty result tells the caller that the number is
  // unknown.
  return std::string();
}
