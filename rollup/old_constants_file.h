// The constants file of the existing base, read directly with the table
// library while the new base is built from it (the old base is closed by
// then). Records come in their stored order; records marked deleted are
// passed over.
#ifndef ZEB_ROLLUP_OLD_CONSTANTS_FILE_H_
#define ZEB_ROLLUP_OLD_CONSTANTS_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xbase {
class DbfFile;
struct Column;
}  // namespace xbase

// One constant as stored: the type character untranslated, the three texts
// with their trailing spaces, translated from code page 866 to 1251.
struct OldConstant {
  char type = ' ';
  std::string number;
  std::string name;
  std::string value;
};

class OldConstantsFile {
 public:
  OldConstantsFile();
  ~OldConstantsFile();
  OldConstantsFile(const OldConstantsFile&) = delete;
  OldConstantsFile& operator=(const OldConstantsFile&) = delete;

  // Opens the file (its name matched without regard to case) for reading.
  // False when it cannot be opened or lacks one of the columns CONSTYPE,
  // CONSNO, CONSNAME and CONSVAL; ErrorText() then says why (UTF-8).
  bool Open(const std::string& path);
  const std::string& ErrorText() const { return errorText_; }

  // The next record that is not marked deleted; false at the end or when a
  // record cannot be read.
  bool Next(OldConstant& constant);

  void Close();

 private:
  std::string FieldText(const xbase::Column* column) const;

  std::unique_ptr<xbase::DbfFile> file_;
  std::vector<char> record_;
  uint32_t next_ = 1;
  const xbase::Column* type_ = nullptr;
  const xbase::Column* number_ = nullptr;
  const xbase::Column* name_ = nullptr;
  const xbase::Column* value_ = nullptr;
  std::string errorText_;
};

#endif  // ZEB_ROLLUP_OLD_CONSTANTS_FILE_H_
