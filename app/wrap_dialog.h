// WrapDialog: the program's only window, the modal dialog in which the user
// enters the roll-up parameters and starts the job ("Выполнить") or leaves
// ("Выход").
//
// Laid out from template 102 in dialog units of the dialog font; control ids
// are the controls' object names. The parameters are kept as typed and
// saved to the settings file at either way out; "Выполнить" saves them, runs
// one job with the dialog as its user interface and closes the dialog.
//
// The job runs on a thread of its own, so that the dialog stays drawn, its
// progress line moves and the window manager sees it answer while the job
// works. Meanwhile the fields and the buttons are disabled and the dialog
// cannot be closed; the job's message boxes and cursor changes are made on
// the interface thread and the job waits for them.
#ifndef ZEB_APP_WRAP_DIALOG_H_
#define ZEB_APP_WRAP_DIALOG_H_

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <mutex>
#include <string>

#include "app/command_line.h"
#include "app/execute.h"
#include "app/settings_location.h"
#include "rollup/wrap_params.h"

class WrapDialog : public QDialog, public ExecuteUi {
  Q_OBJECT

 public:
  // Template 102 with every parameter at its default, ByTotals false and
  // RollUpDate empty.
  explicit WrapDialog(QWidget* parent = nullptr);

  // Where LoadSettings and SaveSettings read and write.
  void SetSettingsLocation(SettingsLocation location) { settings_ = std::move(location); }
  // Parameters given on the command line; they replace the settings file's
  // when the dialog opens.
  void SetCommandLine(const CommandLine& commandLine) { commandLine_ = commandLine; }
  // The job Execute runs (the program's own unless replaced).
  void SetRollUpRunner(RollUpRunner runner) { runner_ = std::move(runner); }

  // The parameters and job fields (PathFrom ... DenParams, RollUpDate,
  // LaterOperations, ByTotals).
  WrapJob& Job() { return job_; }

  // Transfers between the members and the controls: to the controls when
  // `saveAndValidate` is false, from them when true. In the order 1001,
  // 1002, 1003 (the message line, bound as a control), 1006, 1010, 1007,
  // 1008, 1009, 1004, 1005, 1011; plain text, nothing validated.
  void DoDataExchange(bool saveAndValidate);
  void UpdateData(bool saveAndValidate) { DoDataExchange(saveAndValidate); }

  // Reads the ten keys into the members (defaults for missing keys), then
  // shows them in the controls.
  void LoadSettings();
  // Takes the controls into the members, then writes the ten keys. A file
  // that cannot be written is ignored.
  void SaveSettings();

  // The dialog opening: settings loaded, caption set, message line cleared,
  // dialog centred on the screen. Runs once, before the dialog is first
  // shown.
  void OnInitDialog();
  // "Выполнить" or Enter: saves the settings, runs the job, closes (OK).
  void OnOK();
  // "Просмотр": saves the settings, runs the job as a preview (nothing
  // written to the target) and shows its summary and report; the dialog
  // stays open.
  void OnPreview();
  // "Выход", Esc or the window's Close: saves the settings, closes (Cancel).
  void OnCancel();
  // Runs one job through ExecuteJob with this dialog as its interface, on a
  // thread of its own, and returns when it has ended. An exception other
  // than the engine's that ends the job passes on from here.
  void Execute();
  // True while Execute runs a job.
  bool IsJobRunning() const { return jobRunning_; }
  // The program's exit status once the dialog has closed: 1 when
  // "Выполнить" ran a job that did not end in success, else 0 (also after
  // "Выход").
  int ExitStatus() const { return exitStatus_; }

  // The job's interface; callable from the job's thread as well.
  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon icon) override;
  bool AskYesNoDefaultNo(std::string_view text) override;
  void ShowProgress(std::string_view text) override;
  // The progress text followed by the part of the phase done, in percent.
  void ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void Repaint() override;
  void ShowEngineErrorBox(std::string_view text) override;
  void ShowReport(std::string_view html) override;
  std::string_view FrontEndName() const override { return "диалог"; }

  // The control with this id (its object name), or null.
  QWidget* Control(int id) const;

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  QLineEdit* Edit(int id) const;
  // Enables or disables every field and button (not the texts).
  void SetInputEnabled(bool enabled);
  // Shows a progress line text: at once on the interface thread, else handed
  // over to it (only the newest of the texts waiting is shown).
  void SetProgressLine(const QString& text);
  // The report of a preview in a window of its own (interface thread).
  void ShowReportWindow(std::string_view html);
  void ShowPendingProgressLine();

  WrapJob job_;
  SettingsLocation settings_;
  CommandLine commandLine_;
  RollUpRunner runner_;
  QLabel* messageLine_ = nullptr;
  bool initialised_ = false;
  bool jobRunning_ = false;
  JobOutcome lastOutcome_ = JobOutcome::JO_STOPPED;
  int exitStatus_ = 0;
  int waitCursors_ = 0;

  std::mutex progressMutex_;
  QString pendingProgress_;
  bool progressPosted_ = false;
};

#endif  // ZEB_APP_WRAP_DIALOG_H_
