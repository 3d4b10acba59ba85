/*
 * Builds the program's message boxes on QMessageBox and maps between its buttons and
 * MessageAnswer. MakeMessageBox sets text, icon and buttons and has ApplyButtonRules relabel and
 * resize them; RunMessageBox then shows the box and turns the clicked button back into an answer.
 * Engine boxes skip those button rules and keep Qt's own button text. The boxes widen themselves
 * to their caption when shown.
 */
#include "app/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <algorithm>

#include "app/interface_thread.h"
#include "app/message_box_rules.h"
#include "app/ui_text.h"
#include "runtime/code_page.h"
#include "runtime/string_table.h"

namespace {

QMessageBox::StandardButton StandardButtonOf(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::MA_OK:
      return QMessageBox::Ok;
    case MessageAnswer::MA_CANCEL:
      return QMessageBox::Cancel;
    case MessageAnswer::MA_ABORT:
      return QMessageBox::Abort;
    case MessageAnswer::MA_RETRY:
      return QMessageBox::Retry;
    case MessageAnswer::MA_IGNORE:
      return QMessageBox::Ignore;
    case MessageAnswer::MA_YES:
      return QMessageBox::Yes;
    case MessageAnswer::MA_NO:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::MI_STOP:
      return QMessageBox::Critical;
    case MessageIcon::MI_QUESTION:
      return QMessageBox::Question;
    case MessageIcon::MI_EXCLAMATION:
      return QMessageBox::Warning;
    case MessageIcon::MI_INFORMATION:
      return QMessageBox::Information;
    case MessageIcon::MI_DEFAULT:
      break;
  }
  return QMessageBox::NoIcon;
}

// Both button loops walk this whole list for any box; QMessageBox::button returns null for a
// button the box lacks.
constexpr MessageAnswer kButtonIdOrder[] = {
    MessageAnswer::MA_OK,    MessageAnswer::MA_CANCEL, MessageAnswer::MA_ABORT,
    MessageAnswer::MA_RETRY, MessageAnswer::MA_IGNORE, MessageAnswer::MA_YES,
    MessageAnswer::MA_NO,
};

// Null becomes an empty string. Text that is valid UTF-8 is taken as it stands, and only other
// bytes are converted from the ANSI code page.
QString FromEngineText(const char* text) {
  const std::string_view view = text != nullptr ? text : "";
  return QString::fromStdString(IsValidUtf8(view) ? std::string(view) : AnsiToUtf8(view));
}

// While a box waits for its answer the pointer is the normal arrow, even
// when the job shows the wait cursor: the box is what the user deals with
// then. The job's cursor comes back with the answer.
class ArrowCursorOverBox {
 public:
  // Override cursors form a stack, so the state found here is kept: the destructor must pop
  // exactly when this constructor pushed, even if the job's cursor changed meanwhile.
  ArrowCursorOverBox() : active_(QApplication::overrideCursor() != nullptr) {
    if (active_)
      QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowCursorOverBox() {
    if (active_)
      QApplication::restoreOverrideCursor();
  }
  // A copy would pop the cursor stack a second time.
  ArrowCursorOverBox(const ArrowCursorOverBox&) = delete;
  ArrowCursorOverBox& operator=(const ArrowCursorOverBox&) = delete;

 private:
  bool active_;
};

// Window managers draw the caption in a bold font, often a little larger
// than the application's, beside a window icon and up to four buttons.
constexpr double kCaptionFontScale = 1.15;
constexpr int kTitleBarButtons = 5;  // the icon and four buttons
constexpr int kTitleBarMargins = 24;

}  // namespace

int CaptionedMessageBox::CaptionWidth() const {
  QFont font = this->font();
  font.setBold(true);
  // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead.
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * kCaptionFontScale);
  else
    font.setPixelSize(static_cast<int>(font.pixelSize() * kCaptionFontScale));
  const QFontMetrics metrics(font);
  // An estimate: with a font 20 pixels high a button takes 26, so 5 * 26 + 24 = 154 pixels are
  // added to the caption's text.
  const int buttonWidth = metrics.height() + 6;
  return metrics.horizontalAdvance(windowTitle()) + kTitleBarButtons * buttonWidth +
         kTitleBarMargins;
}

void CaptionedMessageBox::showEvent(QShowEvent* event) {
  // Qt fits the box to the minimum width of its layout before placing it;
  // a row as wide as the caption makes that width the caption's.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const QMargins margins = grid->contentsMargins();
    // The layout adds its margins to the row again, so they are taken off here: a caption of 400
    // with margins of 11 on both sides needs a row of 378.
    const int width = std::max(0, CaptionWidth() - margins.left() - margins.right());
    // A replaced layout deletes its items, so the old pointer is only compared until the current
    // grid is known to hold it.
    if (captionRow_ == nullptr || grid->indexOf(captionRow_) < 0) {
      captionRow_ = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
      grid->addItem(captionRow_, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    } else {
      captionRow_->changeSize(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
      // A spacer's new size has no effect until its layout is invalidated.
      grid->invalidate();
    }
  }
  // The base class comes last because it does the fitting, which has to find the row in place.
  QMessageBox::showEvent(event);
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, std::string_view text,
                                            MessageButtons buttons, MessageIcon icon) {
  auto box = std::make_unique<CaptionedMessageBox>(owner);
  box->setWindowTitle(QString::fromStdString(ApplicationTitle()));
  box->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Plain text keeps a "<" in a message from being read as markup.
  box->setTextFormat(Qt::PlainText);
  box->setIcon(QtIconOf(EffectiveIcon(buttons, icon)));
  const std::vector<MessageAnswer> answers = ButtonsOf(buttons);
  for (const MessageAnswer answer : answers)
    box->addButton(StandardButtonOf(answer));
  // The first button is the default one, as in the original's boxes.
  box->setDefaultButton(StandardButtonOf(answers.front()));
  // This has to follow the adding of the buttons, since it only changes those the box already has.
  ApplyButtonRules(*box);
  return box;
}

void ApplyButtonRules(QMessageBox& box) {
  // The label is looked up by Qt's internal object name; if it is not found, the box's own font
  // gives the measurements.
  const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QFontMetrics metrics(label != nullptr ? label->font() : box.font());
  const ButtonSize minimum = MinimumButtonSize(metrics.averageCharWidth(), metrics.height(),
                                               std::max(0, metrics.leading()));
  for (const MessageAnswer answer : kButtonIdOrder) {
    QAbstractButton* button = box.button(StandardButtonOf(answer));
    if (button == nullptr)
      continue;
    button->setText(QString::fromStdString(ButtonText(answer)));
    // The size hint depends on the text, style and font, so the label is set and the button
    // polished before it is read.
    button->ensurePolished();
    const QSize hint = button->sizeHint();
    const ButtonSize current{hint.width(), hint.height()};
    const ButtonSize adjusted = AdjustedButtonSize(current, minimum);
    // A button that already meets the rules gets no fixed size and is left to the layout.
    if (adjusted != current)
      button->setFixedSize(adjusted.width, adjusted.height);
  }
}

MessageAnswer RunMessageBox(QMessageBox& box) {
  {
    // The inner block ends the arrow's life as soon as the box closes, before the answer is worked
    // out.
    ArrowCursorOverBox arrow;
    box.exec();
  }
  QAbstractButton* clicked = box.clickedButton();
  for (const MessageAnswer answer : kButtonIdOrder) {
    if (clicked != nullptr && clicked == box.button(StandardButtonOf(answer)))
      return answer;
  }
  // A box that ended without one of the listed buttons counts as cancelled, even if it has no
  // Cancel button.
  return MessageAnswer::MA_CANCEL;
}

std::unique_ptr<QMessageBox> MakeEngineErrorBox(std::string_view text) {
  auto box = std::make_unique<CaptionedMessageBox>();
  box->setWindowTitle(QString::fromStdString(UiText(IDS_ERROR_CAPTION)));
  box->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  box->setTextFormat(Qt::PlainText);
  box->setIcon(QMessageBox::NoIcon);
  box->setStandardButtons(QMessageBox::Ok);
  return box;
}

// The box is created on the calling thread, so this must be called on the interface thread, unlike
// ShowEngineMessageBox.
void ShowEngineErrorBox(std::string_view text) {
  ArrowCursorOverBox arrow;
  MakeEngineErrorBox(text)->exec();
}

void ShowEngineMessageBox(const char* caption, const char* text) {
  const QString captionText = FromEngineText(caption);
  const QString boxText = FromEngineText(text);
  // Capturing by reference works because the call returns only after the box has closed, so both
  // strings outlive it.
  RunOnInterfaceThread([&] {
    CaptionedMessageBox box(QMessageBox::Warning, captionText, boxText, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  });
}
