// JobUi: what the roll-up job needs from the user interface.
//
// The job knows nothing of the toolkit. The main dialog and the console front
// end both implement this interface; the job reports through it, asks its
// questions through it and keeps the screen alive through it.
//
// Every text crossing this interface is UTF-8. Texts held in code page 1251
// (the string table, table names from the dictionary) are converted by the
// caller before they are handed over.
#ifndef ZEB_ROLLUP_JOB_UI_H_
#define ZEB_ROLLUP_JOB_UI_H_

#include <cstdint>
#include <string_view>

// The buttons of a message box, as the original platform numbers its box
// types.
enum class MessageButtons {
  MB_OK,
  MB_OKCANCEL,
  MB_ABORTRETRYIGNORE,
  MB_YESNOCANCEL,
  MB_YESNO,
  MB_RETRYCANCEL,
};

// The icon of a message box. MI_DEFAULT means that the caller names no icon;
// the message-box routine then chooses one by the buttons (exclamation for
// OK and OK/Cancel, question for Yes/No and Yes/No/Cancel, none otherwise).
enum class MessageIcon {
  MI_DEFAULT,
  MI_STOP,
  MI_QUESTION,
  MI_EXCLAMATION,
  MI_INFORMATION,
};

// The button that closed a message box, numbered like the standard button
// ids of the original platform.
enum class MessageAnswer {
  MA_OK = 1,
  MA_CANCEL = 2,
  MA_ABORT = 3,
  MA_RETRY = 4,
  MA_IGNORE = 5,
  MA_YES = 6,
  MA_NO = 7,
};

class JobUi {
 public:
  virtual ~JobUi() = default;

  // Shows a message box with the application title as caption and waits for
  // the answer. A console answers questions without waiting when it has been
  // told the answer beforehand.
  virtual MessageAnswer MessageBox(std::string_view text,
                                   MessageButtons buttons = MessageButtons::MB_OK,
                                   MessageIcon icon = MessageIcon::MI_DEFAULT) = 0;

  // Shows `text` on the progress line after the fixed progress prefix; an
  // empty text clears the line.
  virtual void ShowProgress(std::string_view text) = 0;

  // The same for a pass whose size is known: `done` of `total` records of
  // the current phase. An interface that shows how far a phase has come
  // overrides it; the others show the text alone. A total of 0 means the
  // size is not known.
  virtual void ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) {
    (void)done;
    (void)total;
    ShowProgress(text);
  }

  // A repair the opening of a base makes (an index rebuilt, a missing table
  // created): shown on the progress line; a run log also writes it down.
  virtual void ShowRepair(std::string_view text) { ShowProgress(text); }

  // The wait cursor, shown from Begin to End; calls may nest.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;

  // Draws the window at once, so that it stays drawn while the job works.
  virtual void Repaint() = 0;

  // A Yes/No question: true when the answer is Yes.
  bool AskYesNo(std::string_view text) {
    return MessageBox(text, MessageButtons::MB_YESNO) == MessageAnswer::MA_YES;
  }

  // A Yes/No question whose Yes starts what cannot be undone: a window makes
  // No its default button. Elsewhere the same as AskYesNo (a console answers
  // No unless told otherwise).
  virtual bool AskYesNoDefaultNo(std::string_view text) { return AskYesNo(text); }
};

#endif  // ZEB_ROLLUP_JOB_UI_H_
