// Writes pictures of the main dialog with its defaults and of the job's
// Yes/No question, rendered offscreen, into the directory given.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QtTest>
#include <cstdio>

#include "app/look_3d.h"
#include "app/message_box.h"
#include "app/wrap_dialog.h"

namespace {

// Returns false in two ways. A window that is not exposed within the wait yields no file and no
// printed line, while a failed write prints FAILED with the path. The wait matters because grab()
// must draw a widget that is already laid out at its shown size.
bool Save(QWidget& widget, const QDir& dir, const QString& name) {
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget))
    return false;
  const QString path = dir.filePath(name);
  const bool saved = widget.grab().save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  widget.hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the QApplication constructor, which picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // Counted after QApplication has removed the options Qt itself understands, so "-style fusion
  // out" still leaves just the directory.
  if (argc != 2) {
    std::fprintf(stderr, "usage: zebwrap_screenshots DIRECTORY\n");
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[1]));
  if (!dir.mkpath("."))
    return 1;
  Install3dLook();

  // No settings file: the defaults.
  const auto settings =
      std::filesystem::path(dir.filePath("no-such-dir").toStdString()) / "ZEBWRAP.INI";
  // Gathered with &=, so a picture that fails does not stop the later ones but still turns the
  // exit status into 1.
  bool ok = true;
  {
    WrapDialog dialog;
    dialog.SetSettingsLocation({settings, settings});
    ok &= Save(dialog, dir, "main_dialog.png");
  }
  {
    const auto box = MakeMessageBox(nullptr,
                                    "В выбранном каталоге информационная база уже существует\n"
                                    "Будет выполняться повторная свертка остатков! Продолжить?",
                                    MessageButtons::MB_YESNO, MessageIcon::MI_DEFAULT);
    ok &= Save(*box, dir, "question_box.png");
  }
  {
    const auto box = MakeEngineErrorBox(
        "Непоправимая ошибка Базы Данных!\nZEBOPER Журнал операций ,\nКод:  -36");
    ok &= Save(*box, dir, "engine_error_box.png");
  }
  Remove3dLook();
  return ok ? 0 : 1;
}
