// The header of a dBASE III / FoxPro 2.x data file (.DBF): parsing and
// checking it, laying out a new one from a column list, and writing it back.
//
// Layout. A 32-byte prefix (version byte; date of last update as year since
// 1900, month, day; record count, 32 bits; header length and record length,
// 16 bits each, little endian; byte 28 the production-index flag; byte 29
// the code page mark), then one 32-byte descriptor per column (name of up to
// 10 characters padded with zeros, type letter, length, decimals), then the
// terminator 0D hex. Records follow at the header length: each starts with
// its deleted mark (' ' or '*') and holds the columns in descriptor order.
// An end-of-file byte (1A hex) follows the last record.
//
// Every function here works on bytes in memory and is safe on any input: a
// malformed header is refused with a reason, never read beyond its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xbase/column.h"

namespace xbase {

inline constexpr uint8_t kVersionDbase3 = 0x03;      // no memo fields
inline constexpr uint8_t kVersionFoxProMemo = 0xF5;  // memo columns carried, not read
inline constexpr size_t kHeaderPrefixSize = 32;
inline constexpr size_t kColumnDescriptorSize = 32;
inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr uint8_t kEndOfFileByte = 0x1A;
inline constexpr char kLiveMark = ' ';
inline constexpr char kDeletedMark = '*';
inline constexpr size_t kMaxColumnNameLength = 10;
inline constexpr uint8_t kProductionIndexFlag = 0x01;  // byte 28
// Byte 29, the code page mark: 0x65 names the DOS Russian code page 866 in
// which the tables hold their text, so that readers honouring the mark
// (FoxPro, dbfread, the .NET and Java readers) decode it unasked. A new table
// gets it; an existing table keeps whatever mark it has.
inline constexpr size_t kCodePageMarkOffset = 29;
inline constexpr uint8_t kCodePageMark866 = 0x65;

struct DbfDate {
  int year = 0;  // full year, 1900..2155
  int month = 0;
  int day = 0;
};

struct DbfHeader {
  // The 32 prefix bytes as read or last written; fields below are decoded
  // from and encoded into it, so reserved bytes survive a rewrite.
  uint8_t prefix[kHeaderPrefixSize] = {};
  uint8_t version = kVersionDbase3;
  DbfDate last_update;
  uint32_t record_count = 0;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  bool production_index = false;
  ColumnList columns;
};

// The name of a dBASE or FoxPro version other than the two this layer reads
// (kVersionDbase3, kVersionFoxProMemo), for the version bytes of valid
// tables that those programs write: Visual FoxPro (30, 31, 32 hex), dBASE
// III PLUS and FoxBASE+ with memo (83), dBASE IV with memo (8B, 7B), dBASE IV
// SQL tables (43, 63, 8E, CB), dBASE 7 (04, 8C), FoxBASE with memo (FB), SIx
// with SMT memo (E5); null for any other byte.
const char* OtherVersionName(uint8_t version);
// Whether this layer reads tables of this version.
bool IsReadableVersion(uint8_t version);

// Decodes the 32-byte prefix. Refuses a version byte that is neither
// readable nor another version's, and header or record lengths that cannot
// hold one column.
bool ParseHeaderPrefix(std::span<const uint8_t> bytes, DbfHeader* header, std::string* why);

// Decodes the column descriptors from the whole header (header_length
// bytes, the prefix included) and checks them against the prefix: the
// terminator must lie inside the header, every column must have a name and
// a length, and the columns must fill the record length exactly.
bool ParseColumns(std::span<const uint8_t> bytes, DbfHeader* header, std::string* why);

// Checks that the records the header counts lie inside a file of this size.
bool CheckFileSize(const DbfHeader& header, uint64_t file_size, std::string* why);

// Builds the header of a new, empty table from a column list: names stored
// upper case; types C, N, F, D, L only; lengths and decimals checked; column
// offsets, header length and record length computed. Date of last update is
// `today`, record count 0, code page mark 866.
bool LayoutHeader(const std::vector<ColumnSpec>& specs, bool production_index, DbfDate today,
                  DbfHeader* header, std::string* why);

// Encodes the decoded fields into header->prefix.
void EncodeHeaderPrefix(DbfHeader* header);

// The whole header of a new table: prefix, descriptors and terminator,
// header_length bytes.
std::vector<uint8_t> SerializeHeader(const DbfHeader& header);

// Today's date on the local clock, as the header stores it.
DbfDate Today();

}  // namespace xbase
