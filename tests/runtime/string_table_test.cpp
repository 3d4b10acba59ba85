/*
 * Checks the texts that LoadText returns for numeric identifiers. The texts come back as code page
 * 1251 bytes, so the tests turn them into UTF-8 with AnsiToUtf8 before comparing them with
 * literals, or compare the raw bytes. Identifiers without a text and the use of one text as a
 * printf format are covered as well.
 */
#include "runtime/string_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/code_page.h"

namespace {

TEST(StringTable, EveryNumberedText) {
  struct Case {
    unsigned id;
    const char* utf8;
  };
  const Case cases[] = {
      {1004, "Отсутствует файл данных таблицы"},
      {4303, "Ошибка"},
      {7012, "Перенос информации завершен успешно"},
      {7013, "Обработка:  "},
      {11002, "Непоправимая ошибка Базы Данных!\n%s %s ,\nКод:  %d"},
      {11005, "Ошибка доступа к таблице!"},
      {11006, "Ошибка в словаре Базы Данных!"},
      {11008, "Ошибка файлов конфигурации!"},
      {11010, "Программа была завершена аварийно!"},
      {11029, "Структура таблицы не соответствует словарю Базы Данных"},
      {11030, "Поврежден файл данных таблицы"},
      {11032, "Ошибка открытия индексного файла таблицы"},
      {11033,
       "Программа была завершена аварийно!\nДля реиндексирования таблиц Базы Данных\n"
       "запустите программу в монопольном режиме"},
      {57344, "Ведомир для Windows (Свертка остатков)"},
      {57620, "Нет возможности открыть новую информационную базу!"},
      {2011, "Ok"},
      {2012, "Отмена"},
      {2013, "Отказ"},
      {2014, "Повтор"},
      {2015, "Дальше"},
      {2016, "Да"},
      {2017, "Нет"},
  };
  for (const Case& c : cases) {
    const std::string text = LoadText(c.id);
    EXPECT_EQ(AnsiToUtf8(text), c.utf8) << c.id;
    // The limit is compared with the length in 1251 bytes, not with the longer UTF-8 form.
    EXPECT_LE(text.size(), kMaxLoadedTextLength) << c.id;
    if (text != c.utf8) {  // a text beyond ASCII is held in 1251, not in UTF-8
      EXPECT_FALSE(IsValidUtf8(text)) << c.id;
    }
  }
}

TEST(StringTable, TextsAreCodePage1251Bytes) {
  EXPECT_EQ(LoadText(IDS_ERROR_CAPTION), "\xCE\xF8\xE8\xE1\xEA\xE0");  // Ошибка
  EXPECT_EQ(LoadText(IDS_BUTTON_YES), "\xC4\xE0");                     // Да
  // Nine letters, a colon and two trailing spaces make 12 bytes; in UTF-8 the same text would take
  // 21.
  EXPECT_EQ(LoadText(IDS_PROGRESS_PREFIX).size(), 12u);                // one byte per character
}

TEST(StringTable, NamedIdentifiersAreTheNumbers) {
  EXPECT_EQ(IDS_SUCCESS, 7012u);
  EXPECT_EQ(IDS_APP_TITLE, 57344u);
  EXPECT_EQ(IDS_DD_FATAL_ERROR, 11002u);
  EXPECT_EQ(LoadText(IDS_BUTTON_NO), LoadText(2017));
}

TEST(StringTable, UnknownIdentifierGivesTheEmptyText) {
  // Most of these are neighbours of used numbers: 2010 and 2018 lie just outside the run 2011 to
  // 2017, and 11003 follows 11002.
  for (const unsigned id : {0u, 1u, 1005u, 2010u, 2018u, 7014u, 11003u, 57345u, 99999u}) {
    EXPECT_EQ(LoadText(id), "") << id;
  }
}

TEST(StringTable, FatalErrorTextIsAPrintfFormat) {
  // The text must keep two %s and then one %d, in that order, because snprintf takes its arguments
  // by the conversions found in it.
  const std::string format = LoadText(IDS_DD_FATAL_ERROR);
  char text[256];
  std::snprintf(text, sizeof text, format.c_str(), "ZEBOPER", "Operations", -4);
  EXPECT_EQ(AnsiToUtf8(text), "Непоправимая ошибка Базы Данных!\nZEBOPER Operations ,\nКод:  -4");
}

}  // namespace
