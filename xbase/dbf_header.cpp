/*
 * Turns the header bytes of a table into a DbfHeader and back, refusing what does not add up. For
 * reading, ParseHeaderPrefix must run first, since ParseColumns and CheckFileSize rely on the
 * lengths and count it decodes. For a new table, LayoutHeader checks the column list, fills the
 * decoded fields and calls EncodeHeaderPrefix; SerializeHeader then makes the bytes. It copies the
 * raw prefix as it stands, so changed fields must be encoded into that first.
 */
#include "xbase/dbf_header.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "xbase/byte_order.h"

namespace xbase {

namespace {

bool Refuse(std::string* why, const std::string& reason) {
  if (why != nullptr) {
    *why = reason;
  }
  return false;
}

// Fixed-width types whose length is given by the format.
bool CheckColumnShape(const Column& column, std::string* why) {
  if (column.type == 'D' && column.length != 8) {
    return Refuse(why, "date column " + column.name + " is not 8 bytes long");
  }
  if (column.type == 'L' && column.length != 1) {
    return Refuse(why, "logical column " + column.name + " is not 1 byte long");
  }
  return true;
}

// Reads up to byte 17 of `d`, so the caller must have checked that a whole descriptor is there.
// The name ends at the first zero byte or after 11 bytes; an empty one is refused by ParseColumns.
Column ParseDescriptor(const uint8_t* d) {
  Column column;
  size_t name_length = 0;
  while (name_length < 11 && d[name_length] != 0) {
    ++name_length;
  }
  column.name.assign(reinterpret_cast<const char*>(d), name_length);
  column.type = static_cast<char>(d[11]);
  column.length = d[16];
  column.decimals = d[17];
  return column;
}

// The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
// become. Lower case passes because LayoutHeader upper-cases the name afterwards.
bool ValidNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool CheckSpec(const ColumnSpec& spec, std::string* why) {
  const std::string& name = spec.name;
  if (name.empty() || name.size() > kMaxColumnNameLength) {
    return Refuse(why, "column name '" + name + "' must have 1 to 10 characters");
  }
  for (char c : name) {
    if (!ValidNameCharacter(c)) {
      return Refuse(why, "column name '" + name + "' has a character other than A-Z, 0-9, _");
    }
  }
  switch (spec.type) {
    case 'C':
      if (spec.length < 1 || spec.length > 254 || spec.decimals != 0) {
        return Refuse(why, "character column " + name + " needs length 1..254, no decimals");
      }
      return true;
    case 'N':
    case 'F':
      // Decimals need two more places, for the point and a digit before it: length 5 takes 3
      // decimals (0.123), length 4 does not.
      if (spec.length < 1 || spec.length > 20 || spec.decimals > 15 ||
          (spec.decimals > 0 && spec.decimals + 2 > spec.length)) {
        return Refuse(why, "numeric column " + name + " needs length 1..20 and room for " +
                               "its decimals, a point and a digit");
      }
      return true;
    case 'D':
      if (spec.length != 8 || spec.decimals != 0) {
        return Refuse(why, "date column " + name + " must be 8 long, no decimals");
      }
      return true;
    case 'L':
      if (spec.length != 1 || spec.decimals != 0) {
        return Refuse(why, "logical column " + name + " must be 1 long, no decimals");
      }
      return true;
    default:
      return Refuse(why, "column " + name + " has type '" + std::string(1, spec.type) +
                             "'; only C, N, F, D, L can be created");
  }
}

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

// ParseHeaderPrefix accepts these versions too, so its success does not mean the table can be
// read; IsReadableVersion tells that apart.
const char* OtherVersionName(uint8_t version) {
  switch (version) {
    case 0x30:
      return "Visual FoxPro";
    case 0x31:
      return "Visual FoxPro with autoincrement";
    case 0x32:
      return "Visual FoxPro with varchar or varbinary";
    case 0x83:
      return "dBASE III PLUS with memo";
    case 0x8B:
    case 0x7B:
      return "dBASE IV with memo";
    case 0x43:
    case 0x63:
    case 0x8E:
    case 0xCB:
      return "dBASE IV SQL";
    case 0x04:
      return "dBASE 7";
    case 0x8C:
      return "dBASE 7 with memo";
    case 0xFB:
      return "FoxBASE with memo";
    case 0xE5:
      return "SIx with SMT memo";
    default:
      return nullptr;
  }
}

bool IsReadableVersion(uint8_t version) {
  return version == kVersionDbase3 || version == kVersionFoxProMemo;
}

// The version byte is tested before anything is stored, but the lengths only afterwards, so a
// refusal for a length leaves `header` already overwritten. Month and day are taken as they stand.
bool ParseHeaderPrefix(std::span<const uint8_t> bytes, DbfHeader* header, std::string* why) {
  if (bytes.size() < kHeaderPrefixSize) {
    return Refuse(why, "shorter than a data file header");
  }
  const uint8_t* p = bytes.data();
  if (!IsReadableVersion(p[0]) && OtherVersionName(p[0]) == nullptr) {
    return Refuse(why, "unknown version byte");
  }
  std::memcpy(header->prefix, p, kHeaderPrefixSize);
  header->version = p[0];
  header->last_update = DbfDate{1900 + p[1], p[2], p[3]};
  header->record_count = ReadLe32(p + 4);
  header->header_length = ReadLe16(p + 8);
  header->record_length = ReadLe16(p + 10);
  header->production_index = (p[28] & kProductionIndexFlag) != 0;
  header->columns.clear();
  if (header->header_length < kHeaderPrefixSize + kColumnDescriptorSize + 1) {
    return Refuse(why, "header length too small for one column");
  }
  if (header->record_length < 2) {
    return Refuse(why, "record length too small for one column");
  }
  return true;
}

// Walks the descriptors up to the terminator, adding up lengths from 1. Columns of 10 and 8 bytes
// get offsets 1 and 11 and end at 19, which must be the record length. Bytes between the
// terminator and header_length are ignored. A refusal part way leaves the columns read so far in
// `header`.
bool ParseColumns(std::span<const uint8_t> bytes, DbfHeader* header, std::string* why) {
  if (bytes.size() < header->header_length) {
    return Refuse(why, "file shorter than its header");
  }
  header->columns.clear();
  const uint8_t* p = bytes.data();
  size_t at = kHeaderPrefixSize;
  uint32_t offset = 1;  // after the deleted mark
  for (;;) {
    // Must come before p[at] is read; the size check above makes every offset below header_length
    // readable.
    if (at >= header->header_length) {
      return Refuse(why, "column list runs past the header");
    }
    if (p[at] == kHeaderTerminator) {
      break;
    }
    if (at + kColumnDescriptorSize > header->header_length) {
      return Refuse(why, "column list runs past the header");
    }
    Column column = ParseDescriptor(p + at);
    if (column.name.empty()) {
      return Refuse(why, "a column without a name");
    }
    if (column.length == 0) {
      return Refuse(why, "column " + column.name + " has length 0");
    }
    if (!CheckColumnShape(column, why)) {
      return false;
    }
    column.offset = offset;
    offset += column.length;
    if (offset > header->record_length) {
      return Refuse(why, "columns longer than the record length");
    }
    header->columns.push_back(std::move(column));
    at += kColumnDescriptorSize;
  }
  if (header->columns.empty()) {
    return Refuse(why, "no columns");
  }
  if (offset != header->record_length) {
    return Refuse(why, "columns shorter than the record length");
  }
  return true;
}

bool CheckFileSize(const DbfHeader& header, uint64_t file_size, std::string* why) {
  // The cast makes the product 64-bit; a 32-bit one would wrap for a large count and let too short
  // a file pass. Bytes beyond `end`, such as the end-of-file byte, are allowed.
  uint64_t end =
      header.header_length + static_cast<uint64_t>(header.record_count) * header.record_length;
  if (file_size < header.header_length) {
    return Refuse(why, "file shorter than its header");
  }
  if (end > file_size) {
    return Refuse(why, "record count beyond the file's size");
  }
  return true;
}

bool LayoutHeader(const std::vector<ColumnSpec>& specs, bool production_index, DbfDate today,
                  DbfHeader* header, std::string* why) {
  if (specs.empty()) {
    return Refuse(why, "a table needs at least one column");
  }
  // With 16 bits for the length, 2046 columns fit (65505 bytes) and 2047 do not (65537).
  size_t header_length =
      kHeaderPrefixSize + kColumnDescriptorSize * specs.size() + 1;  // + terminator
  if (header_length > UINT16_MAX) {
    return Refuse(why, "too many columns");
  }
  *header = DbfHeader{};
  // Offset 0 is the deleted mark. A refusal from here on leaves `header` reset and perhaps partly
  // filled.
  uint32_t offset = 1;
  for (const ColumnSpec& spec : specs) {
    if (!CheckSpec(spec, why)) {
      return false;
    }
    // Upper-cased before the lookup, so id and ID count as the same column.
    std::string name = Upper(spec.name);
    if (FindColumn(header->columns, name) != nullptr) {
      return Refuse(why, "column " + name + " appears twice");
    }
    header->columns.push_back(Column{name, spec.type, spec.length, spec.decimals, offset});
    offset += spec.length;
    if (offset > UINT16_MAX) {
      return Refuse(why, "record longer than 65535 bytes");
    }
  }
  header->version = kVersionDbase3;
  header->last_update = today;
  header->record_count = 0;
  header->header_length = static_cast<uint16_t>(header_length);
  header->record_length = static_cast<uint16_t>(offset);
  header->production_index = production_index;
  // The code page mark has no decoded field, so it goes straight into the prefix, and
  // EncodeHeaderPrefix leaves it alone.
  header->prefix[kCodePageMarkOffset] = kCodePageMark866;
  EncodeHeaderPrefix(header);
  return true;
}

// Touches bytes 0 to 11 and one bit of byte 28; the rest of the prefix keeps its value.
void EncodeHeaderPrefix(DbfHeader* header) {
  uint8_t* p = header->prefix;
  p[0] = header->version;
  int year = header->last_update.year - 1900;
  // One byte holds the year, so 1899 is stored as 1900 and 2200 as 2155.
  p[1] = static_cast<uint8_t>(year < 0 ? 0 : (year > 255 ? 255 : year));
  p[2] = static_cast<uint8_t>(header->last_update.month);
  p[3] = static_cast<uint8_t>(header->last_update.day);
  WriteLe32(p + 4, header->record_count);
  WriteLe16(p + 8, header->header_length);
  WriteLe16(p + 10, header->record_length);
  if (header->production_index) {
    p[28] |= kProductionIndexFlag;
  } else {
    p[28] &= static_cast<uint8_t>(~kProductionIndexFlag);
  }
}

std::vector<uint8_t> SerializeHeader(const DbfHeader& header) {
  size_t needed = kHeaderPrefixSize + kColumnDescriptorSize * header.columns.size() + 1;
  // Takes the larger size, so that the descriptors fit even when header_length is too small; the
  // zero fill pads the names and the unset descriptor bytes.
  std::vector<uint8_t> bytes(std::max<size_t>(header.header_length, needed), 0);
  std::memcpy(bytes.data(), header.prefix, kHeaderPrefixSize);
  size_t at = kHeaderPrefixSize;
  for (const Column& column : header.columns) {
    uint8_t* d = bytes.data() + at;
    std::memcpy(d, column.name.data(), std::min(column.name.size(), kMaxColumnNameLength));
    d[11] = static_cast<uint8_t>(column.type);
    d[16] = static_cast<uint8_t>(column.length);
    d[17] = static_cast<uint8_t>(column.decimals);
    at += kColumnDescriptorSize;
  }
  bytes[at] = kHeaderTerminator;
  return bytes;
}

DbfDate Today() {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return DbfDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace xbase
