// Renders one of the program's message boxes on Qt's offscreen platform and
// writes it as a PNG picture: the picture the real X server must show in the
// box's window.
//
//   zebwrap_render_box KIND TEXT FILE [ICON]
//
// KIND is "ok" (an OK box of the job), "yesno" (a question of the job) or
// "engine" (the fatal-engine-error box); ICON, for the job's boxes, is
// "stop", "question", "exclamation" or "information" (by default the one the
// buttons choose).
#include <QApplication>
#include <QMessageBox>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/look_3d.h"
#include "app/message_box.h"

namespace {

MessageIcon IconNamed(const char* name) {
  const std::pair<const char*, MessageIcon> icons[] = {
      {"stop", MessageIcon::MI_STOP},
      {"question", MessageIcon::MI_QUESTION},
      {"exclamation", MessageIcon::MI_EXCLAMATION},
      {"information", MessageIcon::MI_INFORMATION},
  };
  for (const auto& [iconName, icon] : icons) {
    if (name != nullptr && std::strcmp(name, iconName) == 0)
      return icon;
  }
  return MessageIcon::MI_DEFAULT;
}

std::unique_ptr<QMessageBox> MakeBox(const char* kind, const char* text, const char* icon) {
  if (std::strcmp(kind, "ok") == 0)
    return MakeMessageBox(nullptr, text, MessageButtons::MB_OK, IconNamed(icon));
  if (std::strcmp(kind, "yesno") == 0)
    return MakeMessageBox(nullptr, text, MessageButtons::MB_YESNO, IconNamed(icon));
  if (std::strcmp(kind, "engine") == 0)
    return MakeEngineErrorBox(text);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: zebwrap_render_box ok|yesno|engine TEXT FILE [ICON]\n");
    return 2;
  }
  Install3dLook();
  int status = 1;
  {
    const auto box = MakeBox(argv[1], argv[2], argc == 5 ? argv[4] : nullptr);
    if (box == nullptr) {
      std::fprintf(stderr, "zebwrap_render_box: unknown kind %s\n", argv[1]);
      return 2;
    }
    box->show();
    if (QTest::qWaitForWindowExposed(box.get()) && box->grab().save(argv[3], "PNG"))
      status = 0;
    box->hide();
  }
  Remove3dLook();
  return status;
}
