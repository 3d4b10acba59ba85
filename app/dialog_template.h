// Dialog template 102, the main dialog as it was drawn: its size and its
// controls in template order, positions and sizes in dialog units.
#ifndef ZEB_APP_DIALOG_TEMPLATE_H_
#define ZEB_APP_DIALOG_TEMPLATE_H_

#include <span>

enum class ControlKind {
  CK_STATIC,          // static text, wrapped at its width
  CK_EDIT,            // one-line edit field scrolling horizontally
  CK_PUSH_BUTTON,     // push button
  CK_DEFAULT_BUTTON,  // the default push button
};

// Id of the static texts that are never addressed.
inline constexpr int kStaticId = -1;

// Control ids of the main dialog.
enum WrapControlId : int {
  IDC_PATH_FROM = 1001,
  IDC_PATH_TO = 1002,
  IDC_MESSAGE = 1003,
  IDC_DEN_NOT_USE_SCHS = 1004,
  IDC_DEN_PRICE = 1005,
  IDC_WRAP_DATE = 1006,
  IDC_DEN_RATE = 1007,
  IDC_DEN_SCH = 1008,
  IDC_DEN_SCH_DELTA = 1009,
  IDC_DEN_MAIN_VAL = 1010,
  IDC_DEN_PARAMS = 1011,
  IDC_PREVIEW = 1012,
  IDOK = 1,
  IDCANCEL = 2,
  ID_HELP = 57669,
};

struct DialogControl {
  ControlKind kind;
  int id;
  const char* text;  // UTF-8; "&" marks the mnemonic letter
  int x, y, width, height;
};

struct DialogTemplate {
  int width, height;
  double fontPointSize;
  std::span<const DialogControl> controls;
};

// Template 102.
const DialogTemplate& WrapDialogTemplate();

#endif  // ZEB_APP_DIALOG_TEMPLATE_H_
