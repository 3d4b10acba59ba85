/*
 * Holds the main dialog as constant data: its size, its font size and a table of controls, handed
 * out by reference through WrapDialogTemplate. Changing a static text or its rectangle can also
 * change the font, because ChooseDialogFont measures all of them.
 */
#include "app/dialog_template.h"

namespace {

using enum ControlKind;

// Each entry ends with left, top, width and height in dialog units. Everything must stay within
// the 347 by 228 of kTemplate; at present the furthest right edge is 204 + 139 = 343 and the
// lowest is 214 + 10 = 224. Each edit field directly follows the static text that labels it, and
// "&" marks the mnemonic letter, so keep such pairs together.
constexpr DialogControl kControls[] = {
    {CK_STATIC, kStaticId,
     "Программа выполняет формирование новой информационной базы, формирование входящих "
     "остатков на дату свертки, удаление операций до даты свертки, при необходимости "
     "деноминацию сумм.",
     5, 5, 332, 26},
    // The mnemonic letter of this text is the Latin C.
    {CK_STATIC, kStaticId, "&Cуществующая информационная база (диск и каталог):", 6, 34, 193, 9},
    {CK_EDIT, IDC_PATH_FROM, "", 204, 33, 139, 12},
    {CK_STATIC, kStaticId, "&Новая информационная база (диск и каталог):", 6, 51, 171, 9},
    {CK_EDIT, IDC_PATH_TO, "", 204, 50, 138, 12},
    {CK_STATIC, kStaticId, "&Дата, на которую сворачивать остатки:", 6, 70, 138, 13},
    {CK_EDIT, IDC_WRAP_DATE, "", 146, 68, 38, 13},
    {CK_STATIC, kStaticId, "Счет для &проводок входящих остатков:", 6, 86, 138, 13},
    {CK_EDIT, IDC_DEN_SCH, "", 146, 85, 38, 13},
    {CK_STATIC, kStaticId, "Счет для списания &разницы остатков:", 7, 102, 134, 13},
    {CK_EDIT, IDC_DEN_SCH_DELTA, "", 146, 102, 38, 13},
    {CK_STATIC, kStaticId, "Де&литель деноминации:", 192, 70, 86, 11},
    {CK_EDIT, IDC_DEN_RATE, "", 279, 68, 32, 13},
    {CK_STATIC, kStaticId, "&Код базовой валюты:", 192, 86, 77, 13},
    {CK_EDIT, IDC_DEN_MAIN_VAL, "", 279, 85, 32, 13},
    {CK_STATIC, kStaticId, "Не деноминировать с&чета (номера счетов через запятую):", 8, 117, 245,
     10},
    {CK_EDIT, IDC_DEN_NOT_USE_SCHS, "", 8, 130, 257, 12},
    {CK_STATIC, kStaticId,
     "Деноминировать цены су&бконто (номера видов субконто через запятую):", 8, 144, 265, 11},
    {CK_EDIT, IDC_DEN_PRICE, "", 8, 156, 258, 12},
    {CK_STATIC, kStaticId,
     "Деноминировать па&раметры субконто (через запятую в формате b.m,b.m... , где b - номер "
     "вида субконто, а m - номер параметра ):",
     8, 174, 265, 21},
    {CK_EDIT, IDC_DEN_PARAMS, "", 8, 195, 260, 13},
    {CK_PUSH_BUTTON, ID_HELP, "Помощь", 291, 155, 50, 14},
    // The port's one addition: the preview, in the place of the hidden
    // "Помощь" button, above "Выполнить".
    {CK_PUSH_BUTTON, IDC_PREVIEW, "Просмотр", 291, 155, 50, 14},
    {CK_DEFAULT_BUTTON, IDOK, "Выполнить", 291, 175, 50, 14},
    {CK_PUSH_BUTTON, IDCANCEL, "Выход", 291, 194, 50, 14},
    {CK_STATIC, IDC_MESSAGE, "message", 9, 214, 248, 10},
};

// 8.0 is the point size ChooseDialogFont starts from before it tries smaller ones.
constexpr DialogTemplate kTemplate{347, 228, 8.0, kControls};

}  // namespace

// The template has static storage, so the reference stays valid for the whole run.
const DialogTemplate& WrapDialogTemplate() {
  return kTemplate;
}
