/*
 * Turns string-table entries into UTF-8 through UiText, which the title and the progress line both
 * use.
 */
#include "app/ui_text.h"

#include "runtime/code_page.h"
#include "runtime/string_table.h"

std::string UiText(unsigned id) {
  return AnsiToUtf8(LoadText(id));
}

std::string ApplicationTitle() {
  return UiText(IDS_APP_TITLE);
}

std::string ProgressLineText(std::string_view text) {
  if (text.empty())
    return {};
  return UiText(IDS_PROGRESS_PREFIX) + std::string(text);
}
