// The program's message boxes on the screen.
//
// Every box made here carries the application title as caption, the icon the
// rules choose (message_box_rules.h) and the Russian button texts, each
// button widened to the minimum size when it is smaller. The one exception
// is the box of a fatal engine error, which keeps the system's own button.
#ifndef ZEB_APP_MESSAGE_BOX_H_
#define ZEB_APP_MESSAGE_BOX_H_

#include <QMessageBox>
#include <memory>
#include <string_view>

#include "rollup/job_ui.h"

// A message box ready to run, owned by `owner` (the main window; may be
// null).
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, std::string_view text,
                                            MessageButtons buttons, MessageIcon icon);

// Gives each standard button of `box`, in button-id order, its text from the
// string table and, when it is narrower or lower than the minimum size for
// the font of the box's text, exactly the minimum size.
void ApplyButtonRules(QMessageBox& box);

// Runs a box made by MakeMessageBox and returns the button pressed (the
// box's escape answer when it is closed otherwise). While the box is up the
// pointer is the arrow, also under the job's wait cursor.
MessageAnswer RunMessageBox(QMessageBox& box);

// The fatal-engine-error box: no owner, caption "Ошибка" (string 4303), the
// system's OK button, no icon. Made by MakeEngineErrorBox, run modally by
// ShowEngineErrorBox.
std::unique_ptr<QMessageBox> MakeEngineErrorBox(std::string_view text);
void ShowEngineErrorBox(std::string_view text);

// The engine's own message box (a warning without an owner window), for the
// dictionary's m_pfnMessageBox. Texts in code page 1251 are converted.
void ShowEngineMessageBox(const char* caption, const char* text);

#endif  // ZEB_APP_MESSAGE_BOX_H_
