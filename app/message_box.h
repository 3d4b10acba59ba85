// The program's message boxes on the screen.
//
// Every box made here carries the application title as caption, the icon the
// rules choose (message_box_rules.h) and the Russian button texts, each
// button widened to the minimum size when it is smaller. The one exception
// is the box of a fatal engine error, which keeps the system's own button.
// Every box is at least as wide as the window manager needs to show its
// whole caption.
#ifndef ZEB_APP_MESSAGE_BOX_H_
#define ZEB_APP_MESSAGE_BOX_H_

#include <QMessageBox>
#include <QSpacerItem>
#include <memory>
#include <string_view>

#include "rollup/job_ui.h"

// A message box that keeps itself wide enough for its caption: Qt sizes a
// box by its text, and a short text under the long application title would
// leave the title bar to cut the caption down to "Ведомир для ... ртка
// остатков)".
class CaptionedMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

  // The narrowest width at which the caption fits into the title bar, with
  // room for the window manager's icon and buttons.
  int CaptionWidth() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QSpacerItem* captionRow_ = nullptr;  // owned by the layout
};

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
// dictionary's m_pfnMessageBox. Texts in code page 1251 are converted. Made
// on the interface thread whichever thread the engine calls from.
void ShowEngineMessageBox(const char* caption, const char* text);

#endif  // ZEB_APP_MESSAGE_BOX_H_
