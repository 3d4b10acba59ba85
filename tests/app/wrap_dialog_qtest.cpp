// The main dialog, driven on the offscreen platform.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>
#include <vector>

#include "app/dialog_font.h"
#include "app/dialog_template.h"
#include "app/look_3d.h"
#include "app/open_information_base.h"
#include "app/private_profile.h"
#include "app/wrap_app.h"
#include "app/wrap_dialog.h"
#include "app/wrap_settings.h"
#include "app_test_dir.h"
#include "model/base_globals.h"
#include "rollup/close_information_base.h"

namespace {

// The ids of the ten edit fields, walked by the tests that treat all fields alike. An id added
// here needs its own case in MemberOf, or it is compared with DenParams.
const int kEditIds[] = {IDC_PATH_FROM,     IDC_PATH_TO,   IDC_WRAP_DATE,    IDC_DEN_SCH,
                        IDC_DEN_SCH_DELTA, IDC_DEN_RATE,  IDC_DEN_MAIN_VAL, IDC_DEN_NOT_USE_SCHS,
                        IDC_DEN_PRICE,     IDC_DEN_PARAMS};

// Records the override cursor at every paint of the widget it watches.
class PaintWatcher : public QObject {
 public:
  std::vector<Qt::CursorShape> cursorsAtPaint;

 protected:
  // Runs before the watched widget handles the event. Passing the result of the base class on,
  // which is false, lets the widget still paint itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const QCursor* cursor = QApplication::overrideCursor();
      // Without an override cursor the arrow is recorded, so a paint outside the wait cursor shows
      // up as a wrong entry instead of being left out.
      cursorsAtPaint.push_back(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
    }
    return QObject::eventFilter(watched, event);
  }
};

// The member each edit field shows.
std::string WrapParams::*MemberOf(int id) {
  switch (id) {
    case IDC_PATH_FROM:
      return &WrapParams::PathFrom;
    case IDC_PATH_TO:
      return &WrapParams::PathTo;
    case IDC_WRAP_DATE:
      return &WrapParams::WrapDate;
    case IDC_DEN_SCH:
      return &WrapParams::DenSch;
    case IDC_DEN_SCH_DELTA:
      return &WrapParams::DenSchDelta;
    case IDC_DEN_RATE:
      return &WrapParams::DenRate;
    case IDC_DEN_MAIN_VAL:
      return &WrapParams::DenMainVal;
    case IDC_DEN_NOT_USE_SCHS:
      return &WrapParams::DenNotUseSchs;
    case IDC_DEN_PRICE:
      return &WrapParams::DenPrice;
    // DenParams is the field for IDC_DEN_PARAMS, and also for any id without a case above.
    default:
      return &WrapParams::DenParams;
  }
}

}  // namespace

// Qt Test calls each private slot as a test, with init before it and cleanup after it, and once
// per row where a slot of the same name ending in _data supplies rows. The tests work on real
// dialogs whose roll-up is replaced by a lambda. The members below carry what that lambda saw back
// to the test.
class WrapDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TestDir> dir_;
  int jobs_ = 0;
  WrapParams jobParams_;
  std::string settingsDuringJob_;

  std::filesystem::path SettingsFile() const { return *dir_ / "ZEBWRAP.INI"; }

  // A dialog over this test's settings file whose job records its call.
  std::unique_ptr<WrapDialog> MakeDialog() {
    auto dialog = std::make_unique<WrapDialog>();
    // Reading and writing use the same file in the test's own directory, so no test touches the
    // user's settings.
    dialog->SetSettingsLocation({SettingsFile(), SettingsFile()});
    dialog->SetRollUpRunner({[this](JobUi&, WrapJob& job, std::string, std::string) {
                               ++jobs_;
                               jobParams_ = job.params;
                               // The file is read while the job runs, so a test can tell settings
                               // saved before the job from settings saved after it.
                               settingsDuringJob_ = TestDir::Read(SettingsFile());
                               // False means a job that did not succeed, so no closing message of
                               // success comes up and tests with this runner need nobody to press
                               // a button.
                               return false;
                             },
                             [] { return false; }});
    return dialog;
  }

  static QLineEdit* Edit(WrapDialog& dialog, int id) {
    // The cast gives nullptr when the id belongs to no control or to one that is not an edit
    // field.
    return qobject_cast<QLineEdit*>(dialog.Control(id));
  }

  static void ShowActive(WrapDialog& dialog) {
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus goes only to the active window, so the tests that send keys or look at the
    // focus widget must wait for it first.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
  }

  // Presses Return on every message box that comes up while it lives, as a
  // user who takes each box's default button; the texts of the boxes and the
  // buttons pressed are kept.
  class ReturnOnEveryBox {
   public:
    // A modal box runs its own event loop and holds up the test inside the click that started the
    // job. A timer still fires in that loop, so the answer has to come from here. An object of
    // this class must therefore exist before the click.
    ReturnOnEveryBox() {
      QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The cast also gives nullptr when no modal widget is up or it is not a message box; the
        // timer then simply tries again 20 ms later.
        if (box == nullptr || !box->isVisible())
          return;
        // The text is taken before the key is sent, because Return closes the box and it may be
        // gone afterwards.
        texts.push_back(box->text().toStdString());
        QTest::keyClick(box, Qt::Key_Return);
      });
      timer_.start(20);
    }
    std::vector<std::string> texts;

   private:
    QTimer timer_;
  };

 private slots:
  void init() {
    // One test object serves all slots and rows, so the directory is made anew and the records are
    // reset each time; otherwise jobs_ would count the jobs of earlier tests as well.
    dir_ = std::make_unique<TestDir>(QTest::currentTestFunction());
    jobs_ = 0;
    jobParams_ = {};
    settingsDuringJob_.clear();
  }
  void cleanup() { dir_.reset(); }

  void withoutSettingsTheDefaultsShowAndExitWritesAllTenKeys() {
    auto dialog = MakeDialog();
    dialog->show();
    const WrapParams defaults = DefaultWrapParams();
    for (const int id : kEditIds) {
      QCOMPARE(Edit(*dialog, id)->text().toStdString(), defaults.*MemberOf(id));
    }
    // Showing the dialog only reads: there is no settings file until the dialog is left.
    QVERIFY(!std::filesystem::exists(SettingsFile()));

    static_cast<QPushButton*>(dialog->Control(IDCANCEL))->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(jobs_, 0);
    const ProfileFile written = ProfileFile::Load(SettingsFile());
    // Every key must be in the file with its default value, though nothing was typed; a key that
    // was left out would read back as an empty optional.
    for (const SettingsKey& key : SettingsKeys()) {
      QCOMPARE(written.GetString("ZEBWRAP", key.name),
               std::optional<std::string>(key.defaultValue));
    }
  }

  void escapeLeavesAndSavesWhatWasTyped() {
    auto dialog = MakeDialog();
    ShowActive(*dialog);
    Edit(*dialog, IDC_DEN_PRICE)->setText("1,2");
    // The key goes to the edit field that has just been changed, as it would from a user still
    // typing, and has to reach the dialog from there.
    QTest::keyClick(Edit(*dialog, IDC_DEN_PRICE), Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(jobs_, 0);
    QCOMPARE(ReadWrapParams(SettingsFile()).DenPrice, std::string("1,2"));
  }

  void longValueIsSavedWholeAndComesBackCut() {
    // The value is longer than the 259 characters a field shows after loading. The letter takes
    // two bytes in UTF-8, so a limit counted in bytes would cut at another place and fail the last
    // check.
    const QString longValue = QString(300, QChar(u'Я'));
    {
      // The inner block destroys the first dialog before the second one is made, so the value can
      // come back only through the file.
      auto dialog = MakeDialog();
      dialog->show();
      Edit(*dialog, IDC_PATH_TO)->setText(longValue);
      dialog->OnCancel();
    }
    QCOMPARE(ProfileFile::Load(SettingsFile()).GetString("ZEBWRAP", "PathTo"),
             std::optional<std::string>(longValue.toStdString()));
    auto next = MakeDialog();
    next->show();
    QCOMPARE(Edit(*next, IDC_PATH_TO)->text(), longValue.left(259));
  }

  void helpButtonIsNeverVisible() {
    auto dialog = MakeDialog();
    QVERIFY(dialog->Control(ID_HELP) != nullptr);
    QVERIFY(dialog->Control(ID_HELP)->isHidden());
    ShowActive(*dialog);
    QVERIFY(!dialog->Control(ID_HELP)->isVisible());
    // findChildren also returns hidden children, so the count does not depend on what is visible.
    QCOMPARE(dialog->findChildren<QPushButton*>().size(), 4);
  }

  void previewRunsThePreviewJobAndTheDialogStaysOpen() {
    auto dialog = MakeDialog();
    // Starts as the other mode, so the comparison below holds only if the runner was really called
    // with the preview mode.
    RunMode mode = RunMode::RM_ROLL_UP;
    dialog->SetRollUpRunner({[&mode](JobUi&, WrapJob& job, std::string, std::string) {
                               mode = job.Mode;
                               return false;
                             },
                             [] { return false; }});
    ShowActive(*dialog);
    auto* preview = qobject_cast<QPushButton*>(dialog->Control(IDC_PREVIEW));
    QVERIFY(preview != nullptr && preview->isVisible());
    QCOMPARE(preview->text(), QString("Просмотр"));
    QVERIFY(!preview->isDefault());
    QCOMPARE(preview->geometry(),
             DialogUnitsToPixels(291, 155, 50, 14, BaseUnitsOf(dialog->font())));
    Edit(*dialog, IDC_WRAP_DATE)->setText("01.07.1999");
    QTest::mouseClick(preview, Qt::LeftButton);
    QCOMPARE(mode, RunMode::RM_PREVIEW);
    QVERIFY(dialog->isVisible());
    // The preview mode lasts for that one job. The dialog is still open, and a later press of the
    // execute button must run a roll-up.
    QCOMPARE(dialog->Job().Mode, RunMode::RM_ROLL_UP);
    // A preview saves the fields just as the execute button does.
    QCOMPARE(ProfileFile::Load(SettingsFile()).GetString("ZEBWRAP", "WrapDate"),
             std::optional<std::string>("01.07.1999"));
  }

  void openingSetsCaptionClearsTheMessageLineAndCentres() {
    auto dialog = MakeDialog();
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QString("Ведомир. Свертка остатков и деноминация."));
    auto* line = qobject_cast<QLabel*>(dialog->Control(IDC_MESSAGE));
    QVERIFY(line != nullptr);
    QCOMPARE(line->text(), QString());
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Halving odd sizes rounds each centre, so a pixel or so of difference on each axis is
    // allowed.
    QVERIFY((dialog->frameGeometry().center() - screenCentre).manhattanLength() <= 2);
  }

  void controlsCarryTheirIdsAndExecuteIsTheDefault() {
    auto dialog = MakeDialog();
    // The controls are found by id before the dialog is shown, so they must exist once it is
    // constructed.
    for (const int id : kEditIds)
      QVERIFY2(Edit(*dialog, id) != nullptr, qPrintable(QString::number(id)));
    auto* execute = qobject_cast<QPushButton*>(dialog->Control(IDOK));
    auto* leave = qobject_cast<QPushButton*>(dialog->Control(IDCANCEL));
    QVERIFY(execute && leave);
    QCOMPARE(execute->text(), QString("Выполнить"));
    QCOMPARE(leave->text(), QString("Выход"));
    QVERIFY(execute->isDefault());
    QVERIFY(!leave->isDefault());
  }

  void everyStaticTextIsFullyVisible() {
    auto dialog = MakeDialog();
    dialog->show();
    int texts = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      // The message line is left out because its text changes while a job runs and is empty on
      // opening.
      if (label->objectName() == QString::number(IDC_MESSAGE))
        continue;
      ++texts;
      // The text is wrapped at the label's own width in a rectangle high enough for any number of
      // lines. The result is then too high if the lines do not fit, or too wide if a single word
      // does not.
      const QRect needed =
          label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                            Qt::TextWordWrap | Qt::TextShowMnemonic, label->text());
      QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
               qPrintable(label->text() + QString(" needs %1x%2, has %3x%4")
                                              .arg(needed.width())
                                              .arg(needed.height())
                                              .arg(label->width())
                                              .arg(label->height())));
      QVERIFY(label->heightForWidth(label->width()) <= label->height());
    }
    // Guards the loop against passing because it found no labels, or fewer than the dialog should
    // have.
    QCOMPARE(texts, 11);
    // The check that works from the template and the font alone must agree with the measurement of
    // the real labels.
    QVERIFY(AllStaticTextsFit(dialog->font(), WrapDialogTemplate()));
  }

  void geometryFollowsTheDialogUnits() {
    auto dialog = MakeDialog();
    // Dialog units are scaled by the font, so the expected pixels are computed with the dialog's
    // own font and the test holds whichever font the machine offers.
    const DialogBaseUnits units = BaseUnitsOf(dialog->font());
    QCOMPARE(dialog->size(), DialogUnitsToPixels(347, 228, units));
    QCOMPARE(dialog->Control(IDC_PATH_FROM)->geometry(),
             DialogUnitsToPixels(204, 33, 139, 12, units));
    QCOMPARE(dialog->Control(IDOK)->geometry(), DialogUnitsToPixels(291, 175, 50, 14, units));
    QCOMPARE(dialog->Control(IDC_MESSAGE)->geometry(), DialogUnitsToPixels(9, 214, 248, 10, units));
  }

  void enterInAnyEditFieldRunsTheJob_data() {
    QTest::addColumn<int>("id");
    // Each field is a row of its own, so a failure names the id and the other fields are still
    // tried.
    for (const int id : kEditIds)
      QTest::newRow(qPrintable(QString::number(id))) << id;
  }
  void enterInAnyEditFieldRunsTheJob() {
    QFETCH(int, id);
    auto dialog = MakeDialog();
    ShowActive(*dialog);
    QLineEdit* edit = Edit(*dialog, id);
    edit->setFocus();
    edit->setText("typed");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(jobs_, 1);
    // Return must hand over the text just typed, without the field losing focus first, in the
    // member that belongs to this field.
    QCOMPARE(jobParams_.*MemberOf(id), std::string("typed"));
    // The dialog closes as accepted even though the job returned false; the outcome of the job is
    // told by ExitStatus, not by the dialog's result.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
  }

  // The question before a repeat roll-up starts what cannot be undone: its
  // default button is No, also when the job asks it from its own thread
  // through the run log, and Return answers No.
  void returnOnTheRepeatQuestionAnswersNo() {
    auto dialog = MakeDialog();
    // An empty optional means that the question was never asked, which a plain bool could not tell
    // from the answer No.
    std::optional<bool> answer;
    dialog->SetRollUpRunner({[&answer](JobUi& ui, WrapJob&, std::string, std::string) {
                               answer = ui.AskYesNoDefaultNo(
                                   "Будет выполняться повторная "
                                   "свертка остатков! Продолжить?");
                               return false;
                             },
                             [] { return true; }});
    ShowActive(*dialog);
    ReturnOnEveryBox user;
    static_cast<QPushButton*>(dialog->Control(IDOK))->click();
    QCOMPARE(answer, std::optional<bool>(false));
    // Only the question came up. A job that returns false gets no closing message, so a second
    // text would mean an unexpected box.
    QCOMPARE(user.texts.size(), std::size_t{1});
    const std::string log = TestDir::Read(*dir_ / "zebwrap.log");
    QVERIFY2(log.find("Ответ: Нет") != std::string::npos, log.c_str());
  }

  // The program's exit status after the dialog says whether the job it ran
  // ended in success; leaving without a job is no failure.
  void exitStatusTellsWhetherTheJobSucceeded_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("status");
    // In the columns' order: the button pressed, what the job returns, the exit status expected.
    // In the last row no job runs, so its false is never used.
    QTest::newRow("job succeeded") << int(IDOK) << true << 0;
    QTest::newRow("job stopped after its message") << int(IDOK) << false << 1;
    QTest::newRow("left with Выход") << int(IDCANCEL) << false << 0;
  }
  void exitStatusTellsWhetherTheJobSucceeded() {
    QFETCH(int, button);
    QFETCH(bool, succeeds);
    QFETCH(int, status);
    auto dialog = MakeDialog();
    dialog->SetRollUpRunner({[succeeds](JobUi& ui, WrapJob&, std::string, std::string) {
                               if (!succeeds)
                                 ui.MessageBox("Неверно указана дата!");
                               return succeeds;
                             },
                             [] { return true; }});
    ShowActive(*dialog);
    // Needed for the job that succeeds too, as its run ends with a closing box that would
    // otherwise wait for ever.
    ReturnOnEveryBox user;
    static_cast<QPushButton*>(dialog->Control(button))->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->ExitStatus(), status);
  }

  void executeSavesTheSettingsBeforeTheJob() {
    auto dialog = MakeDialog();
    ShowActive(*dialog);
    Edit(*dialog, IDC_WRAP_DATE)->setText("31.12.98");
    static_cast<QPushButton*>(dialog->Control(IDOK))->click();
    QCOMPARE(jobs_, 1);
    QCOMPARE(jobParams_.WrapDate, std::string("31.12.98"));
    // Compares the file's bytes as the job found them. Reading the file after the click would pass
    // even if the settings were saved only at the end.
    QCOMPARE(ProfileFile::FromBytes(settingsDuringJob_).GetString("ZEBWRAP", "WrapDate"),
             std::optional<std::string>("31.12.98"));
  }

  void mnemonicsMoveToTheirFields_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("focused");  // after one press, two presses, ...
    // The Latin letter is tried here; the other rows give the Unicode code of a Cyrillic capital,
    // which is also its Qt key code.
    QTest::newRow("Latin C") << int(Qt::Key_C) << QList<int>{IDC_PATH_FROM};
    QTest::newRow("Н") << 0x041D << QList<int>{IDC_PATH_TO};
    QTest::newRow("Д") << 0x0414 << QList<int>{IDC_WRAP_DATE};
    QTest::newRow("П") << 0x041F << QList<int>{IDC_DEN_SCH};
    QTest::newRow("Л") << 0x041B << QList<int>{IDC_DEN_RATE};
    QTest::newRow("К") << 0x041A << QList<int>{IDC_DEN_MAIN_VAL};
    QTest::newRow("Ч") << 0x0427 << QList<int>{IDC_DEN_NOT_USE_SCHS};
    QTest::newRow("Б") << 0x0411 << QList<int>{IDC_DEN_PRICE};
    // Two texts share the letter Р: each press moves to the next of them.
    QTest::newRow("Р twice") << 0x0420 << QList<int>{IDC_DEN_SCH_DELTA, IDC_DEN_PARAMS};
  }
  void mnemonicsMoveToTheirFields() {
    QFETCH(int, key);
    QFETCH(QList<int>, focused);
    auto dialog = MakeDialog();
    ShowActive(*dialog);
    // The same key is pressed once for each expected field. For Р the first press must focus
    // IDC_DEN_SCH_DELTA and the second IDC_DEN_PARAMS.
    for (const int id : focused) {
      // QTest::keyClick knows only ASCII keys; a Cyrillic letter goes as
      // the key event a keyboard would make.
      const QString text = QChar(key).toLower();
      QTest::sendKeyEvent(QTest::Press, dialog.get(), Qt::Key(key), text, Qt::AltModifier);
      QTest::sendKeyEvent(QTest::Release, dialog.get(), Qt::Key(key), text, Qt::AltModifier);
      QVERIFY(QApplication::focusWidget() != nullptr);
      // The object name of a control is its id in decimal, so the focus can be checked without
      // knowing the widget.
      QCOMPARE(QApplication::focusWidget()->objectName(), QString::number(id));
    }
    QCOMPARE(jobs_, 0);
  }

  void progressLineCarriesThePrefix() {
    auto dialog = MakeDialog();
    dialog->show();
    auto* line = qobject_cast<QLabel*>(dialog->Control(IDC_MESSAGE));
    dialog->ShowProgress("Копирование: ZEBOPER.DBF");
    QCOMPARE(line->text(), QString("Обработка:  Копирование: ZEBOPER.DBF"));
    // An empty text clears the whole line; the prefix must not be left standing alone.
    dialog->ShowProgress("");
    QCOMPARE(line->text(), QString());
  }

  void commandLineFillsTheFieldsAndSetsByTotals() {
    // The file gives both paths and the command line only one: the option wins for PathTo, and
    // PathFrom keeps the value from the file.
    TestDir::Write(SettingsFile(), "[ZEBWRAP]\nPathFrom=/from/settings\nPathTo=/to/settings\n");
    const ParsedCommandLine parsed = ParseCommandLine({"--path-to", "/to/option", "/R"});
    auto dialog = MakeDialog();
    dialog->SetCommandLine(parsed.commandLine);
    dialog->show();
    QCOMPARE(Edit(*dialog, IDC_PATH_FROM)->text(), QString("/from/settings"));
    QCOMPARE(Edit(*dialog, IDC_PATH_TO)->text(), QString("/to/option"));
    QVERIFY(dialog->Job().ByTotals);
  }

  // The dialog is the opening's interface: the wait cursor over the whole
  // opening, the dialog drawn again after every repaired table (an empty
  // directory: all fourteen tables are made).
  void openingABaseRepaintsTheDialogUnderTheWaitCursor() {
    std::filesystem::create_directories(*dir_ / "base");
    std::filesystem::copy_file(ZEB_SOURCE_DIR "/data/zebwrap.dd", *dir_ / "zebwrap.dd");
    // The dictionary is a global object, so it is pointed at this test's directory: the
    // description copied above lies in the directory itself, the tables in "base". The closing
    // slash is part of each path given.
    theDictionary.SetSysFilePath((dir_->path().string() + "/").c_str());
    theDictionary.SetAdmFilePath((dir_->path().string() + "/base/").c_str());
    theDictionary.SetUserFilePath((dir_->path().string() + "/base/").c_str());
    g_shareMode = SMC_EXCLUSIVE;

    auto dialog = MakeDialog();
    ShowActive(*dialog);
    // Handles the paints still waiting from the showing of the dialog, so that the watcher counts
    // only those made during the opening.
    QCoreApplication::processEvents();
    PaintWatcher watcher;
    dialog->installEventFilter(&watcher);
    const bool opened = OpenInformationBase(*dialog);
    // The checks wait until the filter is off, the base closed and the global error handler
    // cleared. A failed QVERIFY returns at once, and the clean-up would then be skipped for the
    // tests that follow.
    dialog->removeEventFilter(&watcher);
    CloseInformationBase();
    theDictionary.m_pfnErrorHandler = nullptr;

    QVERIFY(opened);
    // Every one of the 14 tables is created: each repair shows its progress
    // line and then has the dialog repainted.
    QCOMPARE(watcher.cursorsAtPaint.size(), size_t{28});
    for (Qt::CursorShape shape : watcher.cursorsAtPaint)
      QCOMPARE(shape, Qt::WaitCursor);
    // The opening must also take its wait cursor away again, not only set it.
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // The override cursor belongs to the whole application and not to the dialog, so begin and end
  // must balance for the next test to start without one.
  void waitCursorComesAndGoes() {
    auto dialog = MakeDialog();
    dialog->BeginWaitCursor();
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    dialog->EndWaitCursor();
    dialog->EndWaitCursor();  // one too many does not take anyone else's cursor
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }
};

int main(int argc, char** argv) {
  // Must come before the application object, which chooses its platform plugin when it is
  // constructed; with it the tests need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The look is installed once the application exists and removed while it still does, around all
  // the tests.
  Install3dLook();
  WrapDialogTest test;
  // qExec returns the number of failed tests, so the exit status is 0 only when all passed.
  const int failures = QTest::qExec(&test, argc, argv);
  Remove3dLook();
  return failures;
}

#include "wrap_dialog_qtest.moc"
