// WrapApp: the application object of the dialog program.
//
// The program has no main window of its own: the application object prepares
// the process, runs the main dialog modally and ends the program when the
// dialog closes, so one launch performs at most one roll-up.
#ifndef ZEB_APP_WRAP_APP_H_
#define ZEB_APP_WRAP_APP_H_

#include <QWidget>
#include <string_view>

#include "app/command_line.h"
#include "rollup/job_ui.h"

class WrapApp {
 public:
  // The start-up sequence (needs the QApplication): program directory and
  // settings file; the 3D look; the file-handle check (a failure beeps and
  // ends the program without a message); exclusive table access; the
  // dictionary's three paths at the program directory; the two-digit-year
  // settings; the dialog, with ByTotals set by "/R" or --by-totals, run
  // modally as the main window; the 3D look removed. Returns false always:
  // the program ends when it returns.
  bool InitInstance(const CommandLine& commandLine);

  // Every message box of the program: owned by the main window, the
  // application title as caption, the icon chosen by the rules when none is
  // named, the Russian button texts at their minimum size.
  // With `defaultNo`, the No button is the default one instead of the first.
  MessageAnswer DoMessageBox(std::string_view text, MessageButtons buttons, MessageIcon icon,
                             bool defaultNo = false);

  // The main window while the dialog runs.
  QWidget* m_pMainWnd = nullptr;
  // 0, or 1 when the program could not start or "Выполнить" ran a job
  // that did not end in success.
  int m_nExitStatus = 0;
};

extern WrapApp theApp;

#endif  // ZEB_APP_WRAP_APP_H_
