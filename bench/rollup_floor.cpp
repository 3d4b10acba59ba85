// The floor of the roll-up benchmark: the least work that rolling a journal
// up takes, done by a plain program that shares no code with ZEBWRAP. One
// pass over the operations data file; every row dated before the roll-up
// date adds its amounts to the balances of its two sides in a hash map,
// every later row is written to a new data file; then one opening row per
// balance side is written, and the keys (date, series, number, line) of all
// rows written are sorted, as an index build would sort them.
//
//   rollup-floor OLD/ZEBOPER.DBF NEW/ZEBOPER.DBF YYYYMMDD
//
// Prints the rows read, kept and written as opening rows, and the balances.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Position of one column inside a record, counted from the record's first byte, the deletion mark
// included.
struct Column {
  size_t offset = 0;
  size_t length = 0;
};

// What ReadHeader learns about a data file. The header bytes are kept unchanged so that main can
// write them to the new file, which therefore has the same columns and record length.
struct Table {
  uint32_t records = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  std::vector<char> header;
  std::unordered_map<std::string, Column> columns;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "rollup-floor: %s\n", what.c_str());
  std::exit(1);
}

// Reads four bytes, lowest first: 10 27 00 00 gives 10000. The top byte is widened to unsigned
// before the shift because a value of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Leaves the stream just after the header, at the first record, which is where main's loop starts
// to read.
Table ReadHeader(FILE* in) {
  unsigned char fixed[32];
  if (std::fread(fixed, 1, 32, in) != 32) {
    Fail("no header");
  }
  Table table;
  table.records = Le32(fixed + 4);
  table.headerLength = static_cast<uint16_t>(fixed[8] | (fixed[9] << 8));
  table.recordLength = static_cast<uint16_t>(fixed[10] | (fixed[11] << 8));
  table.header.assign(fixed, fixed + 32);
  table.header.resize(table.headerLength);
  if (std::fread(table.header.data() + 32, 1, table.headerLength - 32u, in) !=
      table.headerLength - 32u) {
    Fail("short header");
  }
  // Byte 0 of a record holds the deletion mark, so the first column starts at 1. With a first
  // column 8 bytes long, the second starts at 9.
  size_t offset = 1;
  // Column descriptions take 32 bytes each, and the byte 0x0d ends the list. The length test comes
  // first, so the end byte is not looked for past the header.
  for (size_t at = 32; at + 32 <= table.headerLength && table.header[at] != 0x0d; at += 32) {
    const char* d = table.header.data() + at;
    // A name that fills all 11 bytes has no terminator, hence the bounded length.
    const std::string name(d, strnlen(d, 11));
    const size_t length = static_cast<unsigned char>(d[16]);
    table.columns[name] = {offset, length};
    offset += length;
  }
  return table;
}

// Ends the program when the column is missing, so callers use the offsets without a check.
Column Need(const Table& table, const char* name) {
  const auto found = table.columns.find(name);
  if (found == table.columns.end()) {
    Fail(std::string("no column ") + name);
  }
  return found->second;
}

// A fixed-point decimal text as an integer of its smallest unit.
int64_t Units(const char* text, size_t length) {
  // Everything except digits and the minus sign is skipped, the decimal point included: "  -12.50"
  // gives -1250 and a blank field gives 0. The unit therefore follows from the number of decimals
  // in the text.
  int64_t value = 0;
  bool negative = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '-') {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  return negative ? -value : value;
}

// Writes the value right-aligned in a blank-filled field: 1250 with two decimals and length 8
// gives "   12.50". The sign is printed separately, since -5 divided by 100 is 0 and the minus of
// "-0.05" would be lost.
void PutUnits(char* field, size_t length, int64_t value, int decimals) {
  char text[64];
  const int64_t magnitude = value < 0 ? -value : value;
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) {
    scale *= 10;
  }
  std::snprintf(text, sizeof text, "%s%lld.%0*lld", value < 0 ? "-" : "",
                static_cast<long long>(magnitude / scale), decimals,
                static_cast<long long>(magnitude % scale));
  const size_t n = std::strlen(text);
  std::memset(field, ' ', length);
  std::memcpy(field + (length > n ? length - n : 0), text, std::min(n, length));
}

// Signed totals of one balance: debits add and credits subtract, so a positive value is a debit
// balance.
struct Sums {
  int64_t amount = 0;
  int64_t currency = 0;
  int64_t quantity = 0;
};

// Date, series, number and line, in the order in which keyOf lays them out.
constexpr size_t kKeyLength = 8 + 1 + 10 + 6;
struct SortKey {
  std::array<char, kKeyLength> key;
  uint32_t record;
  // Rows with equal keys are ordered by their record number, which makes the result of the sort
  // definite.
  bool operator<(const SortKey& other) const {
    const int c = std::memcmp(key.data(), other.key.data(), kKeyLength);
    return c != 0 ? c < 0 : record < other.record;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[3]) != 8) {
    Fail("usage: rollup-floor OLD.DBF NEW.DBF YYYYMMDD");
  }
  FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    Fail(std::string("cannot open ") + argv[1]);
  }
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    Fail(std::string("cannot create ") + argv[2]);
  }
  // The buffers must exist until the streams are closed and are large for a stack, so they are
  // static. They have to be set before the first read or write on the stream.
  static char inBuffer[1 << 20];
  static char outBuffer[1 << 20];
  std::setvbuf(in, inBuffer, _IOFBF, sizeof inBuffer);
  std::setvbuf(out, outBuffer, _IOFBF, sizeof outBuffer);
  Table table = ReadHeader(in);
  const Column date = Need(table, "OPDATE"), debit = Need(table, "OPDEBIT"),
               credit = Need(table, "OPCREDIT"), dsubk = Need(table, "OPDSUBK"),
               csubk = Need(table, "OPCSUBK"), sum = Need(table, "OPSUM"),
               vsum = Need(table, "OPVSUM"), qty = Need(table, "OPQTY"), val = Need(table, "OPVAL"),
               ser = Need(table, "OPSER"), num = Need(table, "OPNUM"), line = Need(table, "OPLINE"),
               text = Need(table, "OPTEXT");
  // The copied header still carries the old record count; it is overwritten at the end, when the
  // number of rows written is known.
  std::fwrite(table.header.data(), 1, table.header.size(), out);

  std::unordered_map<std::string, Sums> balances;
  std::vector<SortKey> keys;
  std::vector<char> record(table.recordLength);
  const std::string_view rollUpDate(argv[3], 8);
  // Copies the fields as raw text of fixed width, so comparing bytes compares date first, then
  // series, number and line.
  auto keyOf = [&](const char* r, uint32_t n) {
    SortKey k{};
    std::memcpy(k.key.data(), r + date.offset, 8);
    std::memcpy(k.key.data() + 8, r + ser.offset, 1);
    std::memcpy(k.key.data() + 9, r + num.offset, 10);
    std::memcpy(k.key.data() + 19, r + line.offset, 6);
    k.record = n;
    return k;
  };
  // Adds a row to the balance of one side. The key is 6 bytes from the side's column, then the
  // currency, then the subconto; the parts have fixed widths, so they need no separator, and the
  // loop over opening rows cuts them out again by position.
  auto post = [&](const char* r, const Column& side, const Column& subconto, int sign) {
    std::string key(r + side.offset, 6);
    key.append(r + val.offset, val.length);
    key.append(r + subconto.offset, subconto.length);
    Sums& s = balances[key];
    s.amount += sign * Units(r + sum.offset, sum.length);
    s.currency += sign * Units(r + vsum.offset, vsum.length);
    s.quantity += sign * Units(r + qty.offset, qty.length);
  };
  uint32_t written = 0;
  for (uint32_t n = 0; n < table.records; ++n) {
    if (std::fread(record.data(), 1, record.size(), in) != record.size()) {
      Fail("short data file");
    }
    // A row marked deleted is neither summed nor copied, though it still counts among the rows
    // read.
    if (record[0] == '*') {
      continue;
    }
    // Dates as YYYYMMDD text sort in calendar order: "19990630" is less than "19990701". A row
    // dated on the roll-up date itself is kept, and a blank date counts as earlier.
    if (std::string_view(record.data() + date.offset, 8) < rollUpDate) {
      post(record.data(), debit, dsubk, 1);
      post(record.data(), credit, csubk, -1);
    } else {
      std::fwrite(record.data(), 1, record.size(), out);
      keys.push_back(keyOf(record.data(), ++written));
    }
  }
  const uint32_t kept = written;
  // The opening rows, dated the day before the roll-up date (as text: the
  // floor does not need calendar arithmetic, only a row of the same size).
  uint32_t number = 0;
  for (const auto& [key, sums] : balances) {
    // A balance gives up to two rows, as its parts may have opposite signs. An amount of +500 with
    // a currency sum of -20 makes a debit row of 5.00 and a credit row of 0.20; a balance of zeros
    // makes none.
    for (int sign : {1, -1}) {
      if (sign * sums.amount <= 0 && sign * sums.currency <= 0 && sign * sums.quantity <= 0) {
        continue;
      }
      // The blank fill also clears the deletion mark in byte 0 and whatever the previous row left
      // in the shared buffer.
      std::memset(record.data(), ' ', record.size());
      std::memcpy(record.data() + text.offset, "Opening balance", 15);
      std::memcpy(record.data() + date.offset, argv[3], 8);
      std::memcpy(record.data() + (sign > 0 ? debit : credit).offset, key.data(), 6);
      std::memcpy(record.data() + (sign > 0 ? dsubk : csubk).offset, key.data() + 6 + val.length,
                  dsubk.length);
      std::memcpy(record.data() + val.offset, key.data() + 6, val.length);
      record[ser.offset] = '5';
      // A part that belongs to the other side is written as zero here, so no amount is entered
      // twice.
      PutUnits(record.data() + sum.offset, sum.length, std::max<int64_t>(sign * sums.amount, 0), 2);
      PutUnits(record.data() + vsum.offset, vsum.length, std::max<int64_t>(sign * sums.currency, 0),
               2);
      PutUnits(record.data() + qty.offset, qty.length, std::max<int64_t>(sign * sums.quantity, 0),
               3);
      PutUnits(record.data() + num.offset, num.length, ++number, 0);
      PutUnits(record.data() + line.offset, line.length, 0, 0);
      std::fwrite(record.data(), 1, record.size(), out);
      keys.push_back(keyOf(record.data(), ++written));
    }
  }
  std::sort(keys.begin(), keys.end());
  // The end-of-file mark has to follow the last row, so it is written before the seek back into
  // the header.
  std::fputc(0x1a, out);
  unsigned char count[4] = {
      static_cast<unsigned char>(written), static_cast<unsigned char>(written >> 8),
      static_cast<unsigned char>(written >> 16), static_cast<unsigned char>(written >> 24)};
  // Byte 4 is where ReadHeader takes the record count from, lowest byte first.
  std::fseek(out, 4, SEEK_SET);
  std::fwrite(count, 1, 4, out);
  // Closing flushes the buffer, so a write that fails late shows up here.
  if (std::fclose(out) != 0) {
    Fail("write error");
  }
  std::fclose(in);
  // The key has no terminator; the precision of 25 stops the print at its end.
  std::printf("%u read, %u kept, %u opening rows, %zu balances, first key %.25s\n", table.records,
              kept, written - kept, balances.size(), keys.empty() ? "" : keys.front().key.data());
  return 0;
}
