// Texts of the string table as the user sees them (UTF-8).
#ifndef ZEB_APP_UI_TEXT_H_
#define ZEB_APP_UI_TEXT_H_

#include <string>
#include <string_view>

// String-table text `id` converted from code page 1251 to UTF-8.
std::string UiText(unsigned id);

// The application title, caption of every message box of the program.
std::string ApplicationTitle();

// The text of the progress line for `text`: the progress prefix (string
// 7013) followed by `text`, or empty when `text` is empty.
std::string ProgressLineText(std::string_view text);

#endif  // ZEB_APP_UI_TEXT_H_
