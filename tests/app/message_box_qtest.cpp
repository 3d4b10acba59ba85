// The program's message boxes and its look, on the offscreen platform.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include "app/look_3d.h"
#include "app/message_box.h"
#include "app/message_box_rules.h"
#include "app/wrap_app.h"

namespace {

// Runs `inspect` on the modal box once it is on the screen, then presses the
// button with text `press`.
void WhenBoxIsShown(std::function<void(QMessageBox&)> inspect, QString press) {
  // The zero timer fires only when an event loop runs, so this must be called before the box
  // opens; the box's own modal loop then delivers it. Each call serves one box. Whatever `inspect`
  // holds by reference must outlive that box.
  QTimer::singleShot(0, [inspect, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failed QVERIFY returns from this lambda only: it marks the test as failed, but the calling
    // test function goes on.
    QVERIFY(box != nullptr);
    inspect(*box);
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == press) {
        button->click();
        return;
      }
    }
    // No button has the wanted text: rejecting ends the modal loop, which would otherwise wait
    // forever for an answer.
    box->reject();
  });
}

// The name of the style under the look's proxy, or of the style itself.
QString BaseStyleName() {
  QStyle* style = QApplication::style();
  // The cast gives null for a style that is not a proxy; such a style is named directly.
  if (auto* proxy = qobject_cast<QProxyStyle*>(style))
    return proxy->baseStyle()->name();
  return style->name();
}

QStringList ButtonTexts(const QMessageBox& box) {
  QStringList texts;
  for (QAbstractButton* button : box.buttons())
    texts << button->text();
  // Sorting makes the result independent of button order, so expected lists must be sorted too:
  // Latin "Ok" comes before Cyrillic "Отмена", and "Дальше" before "Отказ" before "Повтор".
  std::sort(texts.begin(), texts.end());
  return texts;
}

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void yesNoQuestionOfTheJob() {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList texts;
    WhenBoxIsShown(
        [&](QMessageBox& box) {
          // The values are copied while the box is up and compared after it has closed, in the
          // test function itself, where a failed check ends the test.
          title = box.windowTitle();
          icon = box.icon();
          texts = ButtonTexts(box);
        },
        "Нет");
    // Blocks until the timer set above has clicked "Нет", so the captured values are filled in
    // when it returns.
    const MessageAnswer answer =
        theApp.DoMessageBox("Свертка будет выполняться по остаткам! Продолжить?",
                            MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT);
    QCOMPARE(answer, MessageAnswer::MA_NO);
    QCOMPARE(title, QString("Ведомир для Windows (Свертка остатков)"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(texts, (QStringList{"Да", "Нет"}));
  }

  // The repeat roll-up's question: Enter must not start it.
  void questionWithDefaultNo() {
    QString normal;
    QString defaultNo;
    WhenBoxIsShown([&](QMessageBox& box) { normal = box.defaultButton()->text(); }, "Нет");
    theApp.DoMessageBox("?", MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT);
    // The first timer was used up by the first box, so the second box needs its own. Both are
    // answered by a click on "Нет"; what tells them apart is the default button recorded before
    // the click.
    WhenBoxIsShown([&](QMessageBox& box) { defaultNo = box.defaultButton()->text(); }, "Нет");
    const MessageAnswer answer =
        theApp.DoMessageBox("?", MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT, true);
    QCOMPARE(answer, MessageAnswer::MA_NO);
    QCOMPARE(normal, QString("Да"));
    QCOMPARE(defaultNo, QString("Нет"));
  }

  void yesIsAnsweredAsYes() {
    WhenBoxIsShown([](QMessageBox&) {}, "Да");
    QCOMPARE(theApp.DoMessageBox("?", MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT),
             MessageAnswer::MA_YES);
  }

  void everyBoxTypeHasTheRussianTextsAndItsIcon_data() {
    // Both enums and the Qt icon travel through the table as int and are cast back in the test
    // function. The texts are listed in the order ButtonTexts sorts them, not in the order of the
    // buttons in the box.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("qtIcon");
    using enum MessageButtons;
    QTest::newRow("ok") << int(MB_OK) << int(MessageIcon::MI_DEFAULT) << QStringList{"Ok"}
                        << int(QMessageBox::Warning);
    QTest::newRow("ok stop") << int(MB_OK) << int(MessageIcon::MI_STOP) << QStringList{"Ok"}
                             << int(QMessageBox::Critical);
    QTest::newRow("ok cancel") << int(MB_OKCANCEL) << int(MessageIcon::MI_DEFAULT)
                               << QStringList{"Ok", "Отмена"} << int(QMessageBox::Warning);
    QTest::newRow("abort retry ignore")
        << int(MB_ABORTRETRYIGNORE) << int(MessageIcon::MI_DEFAULT)
        << QStringList{"Дальше", "Отказ", "Повтор"} << int(QMessageBox::NoIcon);
    QTest::newRow("yes no cancel")
        << int(MB_YESNOCANCEL) << int(MessageIcon::MI_DEFAULT) << QStringList{"Да", "Нет", "Отмена"}
        << int(QMessageBox::Question);
    QTest::newRow("retry cancel") << int(MB_RETRYCANCEL) << int(MessageIcon::MI_EXCLAMATION)
                                  << QStringList{"Отмена", "Повтор"} << int(QMessageBox::Warning);
  }
  void everyBoxTypeHasTheRussianTextsAndItsIcon() {
    QFETCH(int, buttons);
    QFETCH(int, icon);
    QFETCH(QStringList, texts);
    QFETCH(int, qtIcon);
    // The box is only built, never shown, so no modal loop runs and no timer is needed to answer
    // it.
    const auto box = MakeMessageBox(nullptr, "Текст", static_cast<MessageButtons>(buttons),
                                    static_cast<MessageIcon>(icon));
    QCOMPARE(ButtonTexts(*box), texts);
    QCOMPARE(int(box->icon()), qtIcon);
    QCOMPARE(box->windowTitle(), QString("Ведомир для Windows (Свертка остатков)"));
  }

  void narrowButtonsAreWidenedToExactlyTheMinimum() {
    // A large font, as with a large system font: nine average character
    // widths are more than the style's own button width.
    struct FontGuard {
      QFont previous = QApplication::font();
      // Restores the application font on every way out, including the early return of a failed
      // check; otherwise the large font would reach the later tests.
      ~FontGuard() { QApplication::setFont(previous); }
    } guard;
    QFont large = guard.previous;
    large.setPointSize(26);
    QApplication::setFont(large);
    const auto box =
        MakeMessageBox(nullptr, "Продолжить?", MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // Qt itself gives this object name to the label holding the message text. The minimum is
    // worked out from that label's font.
    const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label != nullptr);
    const QFontMetrics metrics(label->font());
    // A negative leading is counted as 0. With a character width of 16, a height of 36 and a
    // leading of 2, the minimum would be 144 by 66.
    const ButtonSize minimum = MinimumButtonSize(metrics.averageCharWidth(), metrics.height(),
                                                 std::max(0, metrics.leading()));
    for (const auto standard : {QMessageBox::Yes, QMessageBox::No}) {
      QAbstractButton* button = box->button(standard);
      // The style alone would have made it narrower (or lower) than that.
      QPushButton plain(button->text());
      // A plain button with the same text and font shows what the style would choose unaided. If
      // that already reached the minimum both ways, the size check below would prove nothing, so
      // the test fails with its own message.
      plain.setFont(button->font());
      const QSize natural = plain.sizeHint();
      QVERIFY2(natural.width() < minimum.width || natural.height() < minimum.height,
               "the font is not large enough for this test");
      // Both sides must equal the minimum, even if only one of them was too small.
      QCOMPARE(button->size(), QSize(minimum.width, minimum.height));
    }
    box->hide();
  }

  void buttonsLargeEnoughKeepTheirSize() {
    const auto box =
        MakeMessageBox(nullptr, "Продолжить?", MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QFontMetrics metrics(box->findChild<QLabel*>("qt_msgbox_label")->font());
    const ButtonSize minimum = MinimumButtonSize(metrics.averageCharWidth(), metrics.height(),
                                                 std::max(0, metrics.leading()));
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    QVERIFY(yes->width() >= minimum.width && yes->height() >= minimum.height);
    // At the normal font the button reaches the minimum both ways, so its size must still be the
    // one the style asks for.
    QCOMPARE(yes->size(), yes->sizeHint());
    box->hide();
  }

  // The job's wait cursor gives way to the arrow while a box waits for its
  // answer, and comes back after it.
  void boxUnderTheWaitCursorShowsTheArrow() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Starts as the wait cursor, so the comparison with the arrow fails if the inspection never
    // runs.
    Qt::CursorShape during = Qt::WaitCursor;
    WhenBoxIsShown(
        [&](QMessageBox&) {
          QVERIFY(QApplication::overrideCursor() != nullptr);
          during = QApplication::overrideCursor()->shape();
        },
        "Ok");
    // The temporary box lives until the end of this full statement, so it outlasts the modal loop.
    RunMessageBox(*MakeMessageBox(nullptr, "x", MessageButtons::MB_OK, MessageIcon::MI_DEFAULT));
    QCOMPARE(during, Qt::ArrowCursor);
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Takes off the wait cursor set by this test. Override cursors form a stack, so finding none
    // afterwards shows that the box left no extra one behind.
    QApplication::restoreOverrideCursor();
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void boxWithoutAWaitCursorLeavesTheCursorAlone() {
    // Starts as true, so the test fails if the box is never inspected.
    bool overridden = true;
    WhenBoxIsShown([&](QMessageBox&) { overridden = QApplication::overrideCursor() != nullptr; },
                   "Ok");
    RunMessageBox(*MakeMessageBox(nullptr, "x", MessageButtons::MB_OK, MessageIcon::MI_DEFAULT));
    QVERIFY(!overridden);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void engineErrorBoxKeepsTheSystemsButtonAndHasNoIcon() {
    const auto box = MakeEngineErrorBox("Непоправимая ошибка Базы Данных!");
    QCOMPARE(box->windowTitle(), QString("Ошибка"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QVERIFY(box->parentWidget() == nullptr);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QString("OK"));  // Qt's own, not "Ok"
    QCOMPARE(box->text(), QString("Непоправимая ошибка Базы Данных!"));
  }

  void boxIsOwnedByTheMainWindow() {
    QWidget mainWindow;
    theApp.m_pMainWnd = &mainWindow;
    QWidget* owner = nullptr;
    WhenBoxIsShown([&](QMessageBox& box) { owner = box.parentWidget(); }, "Ok");
    theApp.DoMessageBox("Перенос информации завершен успешно", MessageButtons::MB_OK,
                        MessageIcon::MI_DEFAULT);
    // Cleared before the comparison, because a failed QCOMPARE returns at once and the global
    // would keep pointing at a destroyed local window.
    theApp.m_pMainWnd = nullptr;
    QCOMPARE(owner, &mainWindow);
  }

  // A short text under the long application title: the box is widened to
  // the caption, centred where Qt placed it, and its text stays whole.
  void boxIsWideEnoughForItsCaption() {
    QWidget owner;
    owner.setGeometry(100, 100, 800, 400);
    owner.show();
    const auto box = MakeMessageBox(&owner, "Ок", MessageButtons::MB_OK, MessageIcon::MI_DEFAULT);
    auto* captioned = dynamic_cast<CaptionedMessageBox*>(box.get());
    QVERIFY(captioned != nullptr);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The caption is measured in bold; CaptionWidth() must exceed even that, so it allows for more
    // than the title text alone.
    QFont bold = box->font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
    QVERIFY2(box->width() >= captioned->CaptionWidth(),
             qPrintable(QString("%1 < %2").arg(box->width()).arg(captioned->CaptionWidth())));
    QVERIFY(captioned->CaptionWidth() > titleWidth);
    // The centres may differ by up to 2 pixels, which leaves room for rounding when widths are
    // halved.
    QVERIFY(qAbs(box->geometry().center().x() - owner.geometry().center().x()) <= 2);
    box->hide();
  }

  void lookIsTheWindowsStyleAndIsRemovedAgain() {
    QVERIFY(Is3dLookInstalled());
    QCOMPARE(BaseStyleName(), QString("windows"));
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout),
             int(QDialogButtonBox::WinLayout));
    // The pointer is kept to show that the second install leaves the very same style object in
    // place, not just one of the same name.
    QStyle* installed = QApplication::style();
    QVERIFY(Install3dLook());  // a second install changes nothing
    QCOMPARE(QApplication::style(), installed);
    Remove3dLook();
    QVERIFY(!Is3dLookInstalled());
    QCOMPARE(QApplication::style()->name(), previousStyle);
    // Puts the look back, since the tests share one application and main() removes the look at the
    // end.
    QVERIFY(Install3dLook());
  }

 public:
  // Name of the style in use before the look was installed; main() must set it before
  // Install3dLook(), or the check after removal would compare with the look's own name.
  QString previousStyle;
};

int main(int argc, char** argv) {
  // Must come before the QApplication is constructed, because Qt picks its platform plugin there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  MessageBoxTest test;
  test.previousStyle = QApplication::style()->name();
  Install3dLook();
  // Returns the number of failed tests, so the exit code is 0 only when all pass.
  const int failures = QTest::qExec(&test, argc, argv);
  Remove3dLook();
  return failures;
}

#include "message_box_qtest.moc"
