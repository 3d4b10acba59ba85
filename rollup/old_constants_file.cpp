/*
 * Reads the constants of a data file one record at a time, directly from the file. Open has to
 * succeed before Next yields anything: it finds the four columns and sizes the buffer that Next
 * fills and FieldText cuts by offset and length. The column pointers belong to the open file, so
 * Close drops them together with it.
 */
#include "rollup/old_constants_file.h"

#include "runtime/code_page.h"
#include "xbase/column.h"
#include "xbase/dbf_file.h"
#include "xbase/file_names.h"

namespace {

std::string OpenFailureText(xbase::OpenStatus status, const std::string& detail) {
  switch (status) {
    case xbase::OpenStatus::kMissing:
      return "файл не найден";
    case xbase::OpenStatus::kInUse:
      return "файл занят другой программой";
    case xbase::OpenStatus::kAccessDenied:
      return "нет доступа к файлу";
    case xbase::OpenStatus::kBadFormat:
      return "файл не является файлом данных" + (detail.empty() ? "" : " (" + detail + ")");
    default:
      return detail.empty() ? "ошибка открытия файла" : detail;
  }
}

}  // namespace

OldConstantsFile::OldConstantsFile() = default;

OldConstantsFile::~OldConstantsFile() {
  Close();
}

bool OldConstantsFile::Open(const std::string& path) {
  Close();
  file_ = std::make_unique<xbase::DbfFile>();
  // Opened shared and read-only, since the old base is only a source here; the path is matched
  // whatever the case of its letters on disk.
  const xbase::OpenStatus status = file_->Open(xbase::ResolvePathIgnoringCase(path),
                                               xbase::ShareMode::kShared, /*read_only=*/true);
  if (status != xbase::OpenStatus::kOpened) {
    // The text is built before reset() destroys the file object that supplies the detail.
    errorText_ = OpenFailureText(status, file_->error_text());
    file_.reset();
    return false;
  }
  const xbase::ColumnList& columns = file_->columns();
  type_ = xbase::FindColumn(columns, "CONSTYPE");
  number_ = xbase::FindColumn(columns, "CONSNO");
  name_ = xbase::FindColumn(columns, "CONSNAME");
  value_ = xbase::FindColumn(columns, "CONSVAL");
  if (!type_ || !number_ || !name_ || !value_) {
    errorText_ = "нет поля CONSTYPE, CONSNO, CONSNAME или CONSVAL";
    // Close leaves errorText_ alone, so the reason can still be asked for afterwards.
    Close();
    return false;
  }
  record_.assign(file_->record_length(), ' ');
  // Records are numbered from 1, hence the `<=` against the count in Next.
  next_ = 1;
  return true;
}

bool OldConstantsFile::Next(OldConstant& constant) {
  if (!file_) {
    return false;
  }
  while (next_ <= file_->record_count()) {
    if (file_->ReadRecord(next_++, record_) != xbase::ReadStatus::kOk) {
      return false;
    }
    if (xbase::DbfFile::IsDeleted(record_)) {
      continue;
    }
    // The type is taken as a raw byte, the other fields are converted from the OEM code page.
    // Nothing is trimmed, so values keep their column's padding.
    const std::string type = FieldText(type_);
    constant.type = type.empty() ? ' ' : type[0];
    constant.number = OemToAnsi(FieldText(number_));
    constant.name = OemToAnsi(FieldText(name_));
    constant.value = OemToAnsi(FieldText(value_));
    return true;
  }
  return false;
}

void OldConstantsFile::Close() {
  file_.reset();
  type_ = number_ = name_ = value_ = nullptr;
}

std::string OldConstantsFile::FieldText(const xbase::Column* column) const {
  return std::string(record_.data() + column->offset, column->length);
}
