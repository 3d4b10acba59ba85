/*
 * Throws engine errors as CDDException and turns a caught one into a UTF-8 message, using empty
 * texts when no object is attached.
 */
#include "app/dd_exception.h"

#include <cstdio>

#include "runtime/code_page.h"
#include "runtime/string_table.h"

void ThrowDDException(CDatabaseStaticObj* object, int16_t code) {
  throw CDDException(object, code);
}

std::string FormatDDError(const CDDException& exception) {
  const std::string format = LoadText(IDS_DD_FATAL_ERROR);
  const char* name = exception.m_pObject != nullptr ? exception.m_pObject->GetName() : "";
  const char* description =
      exception.m_pObject != nullptr ? exception.m_pObject->GetDescription() : "";
  // snprintf cuts the text at 255 bytes. In code page 1251 a byte is a character, so converting
  // afterwards never meets half a letter.
  char text[kMaxDDErrorLength + 1];
  // The format comes from the program's own string table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(text, sizeof text, format.c_str(), name, description,
                static_cast<int>(exception.m_nCode));
#pragma GCC diagnostic pop
  return AnsiToUtf8(text);
}
