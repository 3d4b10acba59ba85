// The main dialog through a whole roll-up of a generated base of 30,000
// operations, on the offscreen platform: the dialog goes on painting and its
// timers go on firing while the job works, the fields and buttons are
// disabled meanwhile, the progress line shows how far a phase has come, and
// the dialog cannot be closed under the job.
//
// The job is held at its first progress line with a percentage until the
// test has seen what it looks for, so that nothing depends on how fast the
// job runs on the machine at hand.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/dialog_template.h"
#include "app/execute.h"
#include "app/look_3d.h"
#include "app/start_up.h"
#include "app/wrap_dialog.h"
#include "app/wrap_settings.h"
#include "app_test_dir.h"

namespace {

constexpr int kOperations = 30000;
constexpr const char* kSuccess = "Перенос информации завершен успешно";

// Counts the paint events of the widget it watches while a job runs.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(const WrapDialog& dialog) : dialog_(dialog) {}
  int paintsDuringJob = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && dialog_.IsJobRunning())
      ++paintsDuringJob;
    return QObject::eventFilter(watched, event);
  }

 private:
  const WrapDialog& dialog_;
};

// The job's interface, handed on to the dialog, that holds the job thread at
// the first progress line of a pass whose size is known until Release.
class HeldJobUi : public JobUi {
 public:
  explicit HeldJobUi(JobUi& dialog) : dialog_(dialog) {}

  MessageAnswer MessageBox(std::string_view text, MessageButtons buttons,
                           MessageIcon icon) override {
    return dialog_.MessageBox(text, buttons, icon);
  }
  bool AskYesNoDefaultNo(std::string_view text) override { return dialog_.AskYesNoDefaultNo(text); }
  void ShowProgress(std::string_view text) override { dialog_.ShowProgress(text); }
  void ShowPhaseProgress(std::string_view text, int64_t done, int64_t total) override {
    dialog_.ShowPhaseProgress(text, done, total);
    if (text.empty() || total <= 0)
      return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_)
      return;
    held_ = true;
    // A bound far beyond any wait of the test, so that a broken test ends
    // instead of hanging; ReleasedWhileHeld() tells whether the release came
    // first.
    releasedWhileHeld_ =
        released_.wait_for(lock, std::chrono::minutes(2), [this] { return release_; });
  }
  void ShowRepair(std::string_view text) override { dialog_.ShowRepair(text); }
  void BeginWaitCursor() override { dialog_.BeginWaitCursor(); }
  void EndWaitCursor() override { dialog_.EndWaitCursor(); }
  void Repaint() override { dialog_.Repaint(); }

  bool Held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }
  bool ReleasedWhileHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    return releasedWhileHeld_;
  }

 private:
  JobUi& dialog_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool release_ = false;
  bool releasedWhileHeld_ = false;
};

// Ticks of the timer the test waits for while the job is held.
constexpr int kTicksWhileHeld = 10;

// What a timer on the interface thread saw while the job ran.
struct JobSamples {
  int ticks = 0;              // timer ticks during the job
  int inputEnabled = 0;       // ticks at which a field or a button was enabled
  QStringList progressLines;  // the progress line at each tick
  bool stayedOpen = true;     // still shown after Esc and Close were tried
  QString closingBox;         // the text of the box that ended the job
};

}  // namespace

class DialogJobTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogStaysAliveThroughAWholeJob() {
    TestDir dir("dialog_job");
    const std::filesystem::path base = dir / "base";
    const std::string generate = std::string(ZEB_BIN_DIR) + "/zebwrap-sample --dir '" +
                                 base.string() + "' --operations " + std::to_string(kOperations) +
                                 " --seed 5 >/dev/null";
    QCOMPARE(std::system(generate.c_str()), 0);
    PrepareProcess(std::string(ZEB_BIN_DIR) + "/");

    WrapParams params = DefaultWrapParams();
    params.PathFrom = base.string();
    params.PathTo = (dir / "new").string();
    params.WrapDate = "01.07.1999";
    WriteWrapParams(dir / "ZEBWRAP.INI", params);

    WrapDialog dialog;
    dialog.SetSettingsLocation({dir / "ZEBWRAP.INI", dir / "ZEBWRAP.INI"});
    std::unique_ptr<HeldJobUi> held;
    RollUpRunner program = DefaultRollUpRunner();
    dialog.SetRollUpRunner({[&](JobUi& ui, WrapJob& job, std::string from, std::string to) {
                              held = std::make_unique<HeldJobUi>(ui);
                              return program.run(*held, job, std::move(from), std::move(to));
                            },
                            program.closeBase});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PaintCounter paints(dialog);
    dialog.installEventFilter(&paints);
    auto* line = qobject_cast<QLabel*>(dialog.Control(IDC_MESSAGE));

    JobSamples samples;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          box != nullptr && box != static_cast<QWidget*>(&dialog)) {
        samples.closingBox = box->text();
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                : box->reject();
        return;
      }
      if (!dialog.IsJobRunning())
        return;
      ++samples.ticks;
      for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool input = qobject_cast<QLineEdit*>(child) || qobject_cast<QPushButton*>(child);
        if (input && child->isEnabled()) {
          ++samples.inputEnabled;
          break;
        }
      }
      samples.progressLines << line->text();
      if (held != nullptr && held->Held() && samples.ticks >= kTicksWhileHeld)
        held->Release();
      if (samples.ticks == 5) {
        // Esc and the window's Close under the job change nothing.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        samples.stayedOpen = dialog.isVisible();
      }
      dialog.update();
    });
    timer.start();
    static_cast<QPushButton*>(dialog.Control(IDOK))->click();
    timer.stop();

    QCOMPARE(samples.closingBox, QString(kSuccess));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY2(held != nullptr && held->Held() && held->ReleasedWhileHeld(),
             "the job was not held at a progress line with a percentage until the test let go");
    QVERIFY2(samples.ticks >= kTicksWhileHeld, qPrintable(QString("ticks: %1").arg(samples.ticks)));
    // Every tick asked for a repaint; the paints arrived while the job ran.
    QVERIFY2(
        paints.paintsDuringJob >= samples.ticks / 2,
        qPrintable(QString("paints %1, ticks %2").arg(paints.paintsDuringJob).arg(samples.ticks)));
    QCOMPARE(samples.inputEnabled, 0);
    QVERIFY(samples.stayedOpen);
    const QRegularExpression percent(
        QStringLiteral("^Обработка:  (Анализ|Обработка) операций: \\d+ *  \\d{1,3}%$"));
    QVERIFY2(!samples.progressLines.filter(percent).isEmpty(),
             qPrintable(samples.progressLines.join('\n')));
    // The controls come back after the job.
    QVERIFY(dialog.Control(IDOK)->isEnabled());
    QVERIFY(dialog.Control(IDC_PATH_FROM)->isEnabled());
    QVERIFY(std::filesystem::exists(dir / "new" / "ZEBOPER.DBF"));
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  Install3dLook();
  DialogJobTest test;
  const int failures = QTest::qExec(&test, argc, argv);
  Remove3dLook();
  return failures;
}

#include "dialog_job_qtest.moc"
