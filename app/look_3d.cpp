#include "app/look_3d.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The Windows style with the original's habits where Qt would follow the
// desktop instead.
class Look3dStyle : public QProxyStyle {
 public:
  explicit Look3dStyle(QStyle* windows) : QProxyStyle(windows) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    switch (hint) {
      case SH_DialogButtonLayout:
        return QDialogButtonBox::WinLayout;  // OK before Cancel, Yes before No
      case SH_UnderlineShortcut:
        return 1;  // mnemonic letters underlined at all times
      default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
  }
};

// The look manager of the process: the style that was there before.
struct LookManager {
  QString previousStyle;
};

LookManager* g_lookManager = nullptr;

}  // namespace

bool Install3dLook() {
  if (g_lookManager != nullptr)
    return true;
  QStyle* windows = QStyleFactory::create(QStringLiteral("Windows"));
  if (windows == nullptr)
    return false;
  g_lookManager = new LookManager{QApplication::style()->name()};
  // The application owns the style from here on.
  QApplication::setStyle(new Look3dStyle(windows));
  return true;
}

void Remove3dLook() {
  if (g_lookManager == nullptr)
    return;
  const QString previous = g_lookManager->previousStyle;
  delete g_lookManager;
  g_lookManager = nullptr;
  if (QStyle* style = QStyleFactory::create(previous))
    QApplication::setStyle(style);
}

bool Is3dLookInstalled() {
  return g_lookManager != nullptr;
}
