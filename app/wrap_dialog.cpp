/*
 * Shows the parameter dialog, keeps its fields in step with job_.params and the settings file, and
 * runs the job on a second thread. Controls are built from the template and found again by object
 * name; DoDataExchange copies text between them and job_ in either direction. Execute holds its
 * caller in a local event loop until the job's thread ends, so painting goes on while input is
 * disabled. Calls from the job reach the widgets through RunOnInterfaceThread or as queued calls,
 * because Qt widgets belong to the interface thread. Both threads share the pending progress text
 * under progressMutex_.
 */
#include "app/wrap_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app/dialog_font.h"
#include "app/dialog_template.h"
#include "app/dialog_units.h"
#include "app/interface_thread.h"
#include "app/message_box.h"
#include "app/ui_text.h"
#include "app/wrap_app.h"
#include "app/wrap_settings.h"
#include "rollup/roll_up_report.h"

namespace {

constexpr const char* kCaption = "Ведомир. Свертка остатков и деноминация.";

// The largest report page shown in the dialog's own window.
constexpr std::size_t kReportShownInWindow = 2 << 20;
constexpr std::string_view kPreviewWritten = "Отчет просмотра записан в файл ";
constexpr std::string_view kPreviewNotWritten = "Нет возможности записать отчет ";

// The edit fields and their members, in the order of the data exchange.
struct EditBinding {
  int id;
  std::string WrapParams::*member;
};

// The message line is bound between the two tables, which is why they are separate. A field with
// no entry in either would not reach job_.params, and what the user typed there would not be
// saved.
constexpr EditBinding kEditsBeforeMessageLine[] = {
    {IDC_PATH_FROM, &WrapParams::PathFrom},
    {IDC_PATH_TO, &WrapParams::PathTo},
};

constexpr EditBinding kEditsAfterMessageLine[] = {
    {IDC_WRAP_DATE, &WrapParams::WrapDate},
    {IDC_DEN_MAIN_VAL, &WrapParams::DenMainVal},
    {IDC_DEN_RATE, &WrapParams::DenRate},
    {IDC_DEN_SCH, &WrapParams::DenSch},
    {IDC_DEN_SCH_DELTA, &WrapParams::DenSchDelta},
    {IDC_DEN_NOT_USE_SCHS, &WrapParams::DenNotUseSchs},
    {IDC_DEN_PRICE, &WrapParams::DenPrice},
    {IDC_DEN_PARAMS, &WrapParams::DenParams},
};

// Pixels taken off each side of Qt's inner margin of an edit field.
constexpr int kEditMarginTrim = 2;

QString ObjectNameOf(int id) {
  return QString::number(id);
}

// The part of a phase done, in whole percent from 0 to 100.
int64_t PercentDone(int64_t done, int64_t total) {
  // The division drops the fraction: 199 of 200 gives 99, and 201 of 200 is clamped to 100. The
  // total must not be zero; ShowPhaseProgress checks that before calling.
  return std::clamp<int64_t>(done * 100 / total, 0, 100);
}

}  // namespace

WrapDialog::WrapDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      runner_(DefaultRollUpRunner()) {
  job_.params = DefaultWrapParams();
  setModal(true);
  CreateControls();
}

void WrapDialog::CreateControls() {
  const DialogTemplate& dialog = WrapDialogTemplate();
  // The font comes first because the base units are measured from it, and every size and position
  // below is computed with those units.
  setFont(ChooseDialogFont(dialog));
  const DialogBaseUnits units = BaseUnitsOf(font());
  setFixedSize(DialogUnitsToPixels(dialog.width, dialog.height, units));

  QLabel* pendingBuddy = nullptr;  // a text whose mnemonic moves to the next field
  for (const DialogControl& control : dialog.controls) {
    const QString text = QString::fromUtf8(control.text);
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::CK_STATIC: {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        // The label waits for the next edit field in template order, whichever controls lie
        // between, so that its Alt key moves the focus there. A second such label before any field
        // takes the place of the first.
        if (text.contains(u'&'))
          pendingBuddy = label;
        widget = label;
        break;
      }
      case ControlKind::CK_EDIT: {
        auto* edit = new QLineEdit(this);
        // The fields were drawn for the original's thin inner margin; Qt's
        // own two pixels a side would hide the end of "01.01.2000".
        edit->setTextMargins(-kEditMarginTrim, 0, -kEditMarginTrim, 0);
        if (pendingBuddy != nullptr)
          pendingBuddy->setBuddy(edit);
        pendingBuddy = nullptr;
        widget = edit;
        break;
      }
      case ControlKind::CK_PUSH_BUTTON:
      case ControlKind::CK_DEFAULT_BUTTON: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(true);
        button->setDefault(control.kind == ControlKind::CK_DEFAULT_BUTTON);
        widget = button;
        break;
      }
    }
    // Control and Edit search by this name, so it must be set before the connections below look up
    // their buttons.
    widget->setObjectName(ObjectNameOf(control.id));
    widget->setGeometry(
        DialogUnitsToPixels(control.x, control.y, control.width, control.height, units));
  }

  // The program offers no help command: its button is never shown.
  Control(ID_HELP)->hide();
  connect(static_cast<QPushButton*>(Control(IDOK)), &QPushButton::clicked, this, &WrapDialog::OnOK);
  connect(static_cast<QPushButton*>(Control(IDCANCEL)), &QPushButton::clicked, this,
          &WrapDialog::OnCancel);
  connect(static_cast<QPushButton*>(Control(IDC_PREVIEW)), &QPushButton::clicked, this,
          &WrapDialog::OnPreview);
}

QWidget* WrapDialog::Control(int id) const {
  return findChild<QWidget*>(ObjectNameOf(id), Qt::FindDirectChildrenOnly);
}

QLineEdit* WrapDialog::Edit(int id) const {
  return qobject_cast<QLineEdit*>(Control(id));
}

void WrapDialog::DoDataExchange(bool saveAndValidate) {
  const auto exchange = [&](const EditBinding& binding) {
    std::string& member = job_.params.*binding.member;
    QLineEdit* edit = Edit(binding.id);
    if (saveAndValidate) {
      member = edit->text().toStdString();
    } else {
      edit->setText(QString::fromStdString(member));
      // As the original's fields: a text put in shows from its beginning.
      edit->setCursorPosition(0);
    }
  };
  for (const EditBinding& binding : kEditsBeforeMessageLine)
    exchange(binding);
  // Looked up at the first exchange and kept. Until then messageLine_ is null, so an exchange must
  // come before anything that writes to the progress line.
  if (messageLine_ == nullptr)
    messageLine_ = qobject_cast<QLabel*>(Control(IDC_MESSAGE));
  for (const EditBinding& binding : kEditsAfterMessageLine)
    exchange(binding);
}

void WrapDialog::LoadSettings() {
  // Replaces all the parameters at once, so values set in job_.params earlier are lost.
  job_.params = ReadWrapParams(settings_.readPath);
  UpdateData(false);
}

void WrapDialog::SaveSettings() {
  UpdateData(true);
  WriteWrapParams(settings_.writePath, job_.params);
}

void WrapDialog::showEvent(QShowEvent* event) {
  if (!initialised_)
    OnInitDialog();
  QDialog::showEvent(event);
}

void WrapDialog::OnInitDialog() {
  if (initialised_)
    return;
  initialised_ = true;
  // This first exchange also binds messageLine_, which is cleared further down.
  UpdateData(false);
  LoadSettings();
  // Must follow LoadSettings, which would overwrite the command line's values. The exchange after
  // it brings them into the fields; otherwise the next UpdateData(true) would read the old texts
  // back.
  ApplyCommandLineParams(commandLine_, job_.params);
  if (commandLine_.byTotals)
    job_.ByTotals = true;
  UpdateData(false);
  setWindowTitle(QString::fromUtf8(kCaption));
  messageLine_->clear();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void WrapDialog::OnOK() {
  UpdateData(true);
  SaveSettings();
  repaint();
  Execute();
  // Any outcome other than success counts as failure, including a job that was stopped.
  exitStatus_ = lastOutcome_ == JobOutcome::JO_SUCCEEDED ? 0 : 1;
  UpdateData(true);
  done(QDialog::Accepted);
}

void WrapDialog::OnPreview() {
  UpdateData(true);
  SaveSettings();
  repaint();
  // The mode is set back after the run because job_ outlives it: a later OnOK on the same dialog
  // must do the real roll-up.
  job_.Mode = RunMode::RM_PREVIEW;
  Execute();
  job_.Mode = RunMode::RM_ROLL_UP;
  ShowProgress("");
}

void WrapDialog::OnCancel() {
  SaveSettings();
  done(QDialog::Rejected);
}

void WrapDialog::reject() {
  // Esc or the window's Close while a job runs: the job is not cut off.
  if (!jobRunning_)
    OnCancel();
}

void WrapDialog::closeEvent(QCloseEvent* event) {
  if (jobRunning_) {
    event->ignore();
    return;
  }
  // QDialog's handler calls reject(), so closing the window saves the settings through OnCancel
  // just as Esc does.
  QDialog::closeEvent(event);
}

void WrapDialog::SetInputEnabled(bool enabled) {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Labels are passed over, so the progress line is not greyed while the job runs.
    if (qobject_cast<QLineEdit*>(child) != nullptr || qobject_cast<QPushButton*>(child) != nullptr)
      child->setEnabled(enabled);
  }
}

void WrapDialog::Execute() {
  jobRunning_ = true;
  SetInputEnabled(false);
  // The job's log directory is the one that holds the written settings file.
  const std::string logDirectory = settings_.writePath.parent_path().string();
  std::exception_ptr failure;
  // Set beforehand so that a job ended by an exception does not leave the outcome of an earlier
  // run.
  lastOutcome_ = JobOutcome::JO_STOPPED;
  QThread* job = QThread::create([this, &failure, &logDirectory] {
    try {
      lastOutcome_ = ExecuteJob(*this, job_, runner_, logDirectory);
    } catch (...) {
      // An exception must not leave the thread's function, as that would end the process. It is
      // kept here and rethrown on the caller's thread once the job is over.
      failure = std::current_exception();
    }
  });
  // Paint, timer and window-manager events go on meanwhile. What the user
  // types or clicks meets disabled controls (or a message box of the job)
  // and is dropped at once: held back, it would reach the controls enabled
  // again after the job.
  QEventLoop loop;
  // Connected before the start so that the signal cannot be missed. The loop lives on this thread,
  // so a quit from a very short job is queued until exec runs.
  connect(job, &QThread::finished, &loop, &QEventLoop::quit);
  job->start();
  loop.exec();
  // The finished signal comes shortly before the thread has really ended, and a QThread must not
  // be deleted while still running. The wait also keeps the locals captured by reference alive
  // long enough.
  job->wait();
  delete job;
  // Input and the running flag are restored before the rethrow, so the dialog can be used and
  // closed after a failure too.
  SetInputEnabled(true);
  jobRunning_ = false;
  if (failure)
    std::rethrow_exception(failure);
}

MessageAnswer WrapDialog::MessageBox(std::string_view text, MessageButtons buttons,
                                     MessageIcon icon) {
  MessageAnswer answer = MessageAnswer::MA_CANCEL;
  // The lambda writes to a local by reference, which relies on the call returning after the box
  // has been answered.
  RunOnInterfaceThread([&] { answer = theApp.DoMessageBox(text, buttons, icon); });
  return answer;
}

bool WrapDialog::AskYesNoDefaultNo(std::string_view text) {
  MessageAnswer answer = MessageAnswer::MA_NO;
  RunOnInterfaceThread([&] {
    answer = theApp.DoMessageBox(text, MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT,
                                 /*defaultNo=*/true);
  });
  // Anything but an explicit Yes, such as a box closed without a choice, counts as No.
  return answer == MessageAnswer::MA_YES;
}

void WrapDialog::ShowProgress(std::string_view text) {
  SetProgressLine(QString::fromStdString(ProgressLineText(text)));
}

void WrapDialog::ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) {
  QString line = QString::fromStdString(ProgressLineText(text));
  // With no text the line stays empty, without a lone percentage, and a total of zero or less
  // gives the text alone. For 50 of 200 the line ends in "  25%".
  if (!text.empty() && total > 0)
    line += QStringLiteral("  %1%").arg(PercentDone(done, total));
  SetProgressLine(line);
}

void WrapDialog::SetProgressLine(const QString& text) {
  if (OnInterfaceThread()) {
    messageLine_->setText(text);
    messageLine_->repaint();
    return;
  }
  std::lock_guard<std::mutex> lock(progressMutex_);
  pendingProgress_ = text;
  // At most one call is queued at a time. If the job sends three texts before the interface thread
  // gets to run, the first posts the call, the others replace pendingProgress_, and the third is
  // shown.
  if (!progressPosted_) {
    progressPosted_ = true;
    QMetaObject::invokeMethod(this, &WrapDialog::ShowPendingProgressLine, Qt::QueuedConnection);
  }
}

void WrapDialog::ShowPendingProgressLine() {
  QString text;
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    text = pendingProgress_;
    // Cleared under the same lock that takes the text: a text arriving later finds the flag false
    // and posts a new call, so the last one is not lost.
    progressPosted_ = false;
  }
  messageLine_->setText(text);
}

void WrapDialog::BeginWaitCursor() {
  RunOnInterfaceThread([this] {
    // The count is changed on the interface thread alone and so needs no lock.
    ++waitCursors_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  });
}

void WrapDialog::EndWaitCursor() {
  RunOnInterfaceThread([this] {
    // Qt keeps override cursors on a stack. An end without a begin is ignored, as it could take
    // off a cursor set elsewhere.
    if (waitCursors_ == 0)
      return;
    --waitCursors_;
    QApplication::restoreOverrideCursor();
  });
}

void WrapDialog::Repaint() {
  if (OnInterfaceThread())
    repaint();
  else
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void WrapDialog::ShowReport(std::string_view html) {
  // The view is captured, not the text, so the caller's page must stay alive until the window
  // closes.
  RunOnInterfaceThread([this, html] { ShowReportWindow(html); });
}

void WrapDialog::ShowReportWindow(std::string_view html) {
  // The limit is 2,097,152 bytes, counted in UTF-8 bytes and not characters; a page of exactly
  // that size still opens in the window.
  if (html.size() > kReportShownInWindow) {
    // A text widget lays a table of many thousand rows out far too slowly:
    // the page goes to a file and to the browser.
    std::string path;
    if (WritePreviewPage(settings_.writePath.parent_path().string(), html, &path)) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
      MessageBox(std::string(kPreviewWritten) + path, MessageButtons::MB_OK,
                 MessageIcon::MI_INFORMATION);
    } else {
      MessageBox(std::string(kPreviewNotWritten) + path, MessageButtons::MB_OK,
                 MessageIcon::MI_DEFAULT);
    }
    return;
  }
  QDialog window(this);
  window.setWindowTitle(QString::fromUtf8(kCaption));
  auto* layout = new QVBoxLayout(&window);
  auto* browser = new QTextBrowser(&window);
  // The length is passed because a string_view need not end in a zero byte.
  browser->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
  layout->addWidget(browser);
  auto* close = new QPushButton(QString::fromUtf8("Закрыть"), &window);
  connect(close, &QPushButton::clicked, &window, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
  window.resize(900, 600);
  // Blocks until the window is closed; the layout, browser and button are then destroyed with it.
  window.exec();
}

void WrapDialog::ShowEngineErrorBox(std::string_view text) {
  // The :: selects the free function; without it the name would find this method.
  RunOnInterfaceThread([text] { ::ShowEngineErrorBox(text); });
}
