/*
 * Runs the program as one modal dialog and supplies its message boxes. InitInstance checks for
 * enough file handles, prepares the process and then blocks in the dialog until it closes.
 * DoMessageBox takes m_pMainWnd, set for just that time, as the owner of a box.
 */
#include "app/wrap_app.h"

#include <QApplication>
#include <iostream>

#include "app/file_handles.h"
#include "app/look_3d.h"
#include "app/message_box.h"
#include "app/start_up.h"
#include "app/wrap_dialog.h"
#include "model/base_globals.h"

WrapApp theApp;

bool WrapApp::InitInstance(const CommandLine& commandLine) {
  const ProgramPlace place = LocateProgram();
  Install3dLook();
  if (const int available = AvailableFileHandles(); available < kRequiredFileHandles) {
    // No window can be shown without the files it needs: the reason goes
    // to standard error with the beep.
    std::cerr << TooFewFileHandlesText(available) << std::endl;
    QApplication::beep();
    Remove3dLook();
    m_nExitStatus = 1;
    return false;
  }
  PrepareProcess(place.directory);
  theDictionary.m_pfnMessageBox = ShowEngineMessageBox;

  {
    // The inner scope destroys the dialog before the 3D look is removed.
    WrapDialog dialog(nullptr);
    dialog.SetSettingsLocation(place.settings);
    dialog.SetCommandLine(commandLine);
    m_pMainWnd = &dialog;
    dialog.exec();
    m_pMainWnd = nullptr;
    m_nExitStatus = dialog.ExitStatus();
  }
  Remove3dLook();
  return false;
}

MessageAnswer WrapApp::DoMessageBox(std::string_view text, MessageButtons buttons, MessageIcon icon,
                                    bool defaultNo) {
  const auto box = MakeMessageBox(m_pMainWnd, text, buttons, icon);
  // A box without a No button keeps the default that MakeMessageBox gave it.
  if (defaultNo && box->button(QMessageBox::No) != nullptr) {
    box->setDefaultButton(QMessageBox::No);
  }
  return RunMessageBox(*box);
}
