// The proof of a new base against raw alterations of its files: a sample
// base rolled up by the built program, then one file of the pair changed
// byte by byte (its index rebuilt from the changed data, so that only the
// data is wrong), and `zebwrap --check` run on the pair. Every alteration
// must fail the check with its own message; the unaltered pair passes, also
// after a preview of the existing base and after a second roll-up of it
// into another target, which refill the existing base's work tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/base_globals.h"
#include "rollup/close_information_base.h"
#include "runtime/code_page.h"
#include "support/file_bytes.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "test_base.h"

namespace fs = std::filesystem;

namespace {

// Rolls one sample base up in three ways, gives each alteration its own copy of a pair, changes
// raw bytes in one file of it and runs the checking program to see that it fails with the expected
// words. The alterations are a table of closures working through DbfBytes, which writes its file
// back when it goes out of scope; that has to happen before the index is rebuilt, and both before
// the check. Two more tests cover an untouched pair, which must pass, and a chart index at odds
// with its data, which must not hide lost balances.
constexpr const char* kFailed = "Проверка новой информационной базы не пройдена!";
constexpr const char* kPassed = "Проверка новой информационной базы пройдена успешно";
constexpr const char* kRollUpDate = "01.07.1999";
// The day before the roll-up date, in the year-month-day form of the date columns. The two
// constants belong together, and "19990701" and "30.06.99" further down repeat them, so a change
// of date has to reach all four.
constexpr const char* kBalanceDate = "19990630";

std::string Bin(const char* program) {
  return std::string(ZEB_BIN_DIR) + "/" + program;
}

// The literals here are UTF-8, while columns are compared and written as raw bytes, so a text goes
// through the ANSI page to the OEM one first.
std::string Oem(const std::string& utf8) {
  return AnsiToOem(Utf8ToAnsi(utf8));
}

// A data file's bytes, edited in place by record (from 1) and column name.
class DbfBytes {
 public:
  explicit DbfBytes(std::string path) : path_(std::move(path)) {
    bytes_ = zeb_test::ReadWholeFile(path_);
    header_ = Word(8);
    length_ = Word(10);
    // Byte 0 of a record is its deletion mark, so the first column starts at 1 and the next where
    // it ends: widths 8 and 3 give offsets 1 and 9, and 12 for the column after them.
    std::size_t offset = 1;
    // Column descriptors take 32 bytes each from offset 32 and end at a 0x0D byte; the header's
    // own length bounds the walk as well.
    for (std::size_t at = 32; at + 32 <= header_ && bytes_[at] != '\x0d'; at += 32) {
      const std::string name(bytes_.data() + at, ::strnlen(bytes_.data() + at, 11));
      const std::size_t width = static_cast<unsigned char>(bytes_[at + 16]);
      columns_.push_back({name, offset, width});
      offset += width;
    }
  }
  // The edits reach the disk here, so the object's scope must close before RebuildIndex or another
  // program reads the file. An object used just for reading leaves its file untouched.
  ~DbfBytes() {
    if (changed_) {
      zeb_test::WriteWholeFile(path_, bytes_);
    }
  }
  // Two objects on one path would each write back their own bytes, and the later one would undo
  // the other's edits.
  DbfBytes(const DbfBytes&) = delete;
  DbfBytes& operator=(const DbfBytes&) = delete;

  // The 32-bit record count lies in bytes 4 to 7, low word first. Records marked deleted are still
  // included in it.
  int count() const { return static_cast<int>(Word(4) | static_cast<std::size_t>(Word(6)) << 16); }
  // Returns the field with its padding, so callers compare at full width, as with "41 " for an
  // account of three characters.
  std::string Get(int record, const std::string& column) const {
    const Column& c = Find(column);
    return bytes_.substr(At(record) + c.offset, c.width);
  }
  // Puts `text` into the column: left-aligned and padded, or right-aligned
  // for numbers (`right`).
  void Set(int record, const std::string& column, const std::string& text, bool right = false) {
    const Column& c = Find(column);
    // Cut to the column's width and then padded to exactly that width, so the bytes behind the
    // column do not shift: "5.00" set right-aligned in a ten-character column gets six blanks
    // before it.
    std::string field = text.substr(0, c.width);
    field.insert(right ? 0 : field.size(), c.width - field.size(), ' ');
    bytes_.replace(At(record) + c.offset, c.width, field);
    changed_ = true;
  }
  // Marks the record and leaves it in place, so the count and the numbers of the other records
  // stay as they were; the search by predicate passes over it from then on.
  void Delete(int record) {
    bytes_[At(record)] = '*';
    changed_ = true;
  }
  std::string Record(int record) const { return bytes_.substr(At(record), length_); }
  // Appends a copy of `record` and counts it in the header.
  int Append(int record) { return AppendBytes(Record(record)); }
  // The copy must be one whole record of this table's layout, since its bytes are appended as they
  // come. Returns the new record's number for the edits that follow.
  int AppendBytes(const std::string& copy) {
    changed_ = true;
    const int n = count() + 1;
    // The place of record n is also the end of the present data: with 3 records n is 4, and At(4)
    // is the header plus three record lengths.
    const std::size_t end = At(n);
    if (bytes_.size() > end && bytes_[end] == '\x1a') {
      bytes_.erase(end);
    }
    // Leaves the data at exactly n - 1 records, so that the copy starts on a record boundary; a
    // new end mark follows it.
    bytes_.resize(end);
    bytes_ += copy;
    bytes_ += '\x1a';
    // The count goes back low byte first: 300 is 0x12C and is stored as 2C 01 00 00. Without this
    // step a reader would stop before the added record.
    for (int i = 0; i < 4; ++i) {
      bytes_[4 + static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xff);
    }
    return n;
  }
  // The first record for which `pick` holds, 0 when none does.
  int Find(const std::function<bool(int)>& pick) const {
    for (int n = 1; n <= count(); ++n) {
      if (bytes_[At(n)] != '*' && pick(n)) {
        return n;
      }
    }
    return 0;
  }

 private:
  struct Column {
    std::string name;
    std::size_t offset;
    std::size_t width;
  };
  // Two bytes, low one first. The casts to unsigned char keep a byte above 0x7F from being
  // sign-extended over the high bits.
  std::size_t Word(std::size_t at) const {
    return static_cast<unsigned char>(bytes_[at]) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes_[at + 1])) << 8;
  }
  // Records count from 1: with a header of 321 bytes and records of 50, record 3 starts at 321 + 2
  // * 50 = 421.
  std::size_t At(int record) const {
    return header_ + static_cast<std::size_t>(record - 1) * length_;
  }
  const Column& Find(const std::string& name) const {
    for (const Column& c : columns_) {
      if (c.name == name) {
        return c;
      }
    }
    // A misspelt column name in the table of alterations ends its test here instead of changing
    // some other bytes.
    throw std::runtime_error("no column " + name);
  }

  std::string path_;
  std::string bytes_;
  std::size_t header_ = 0;
  std::size_t length_ = 0;
  std::vector<Column> columns_;
  bool changed_ = false;
};

// Finds a file whatever the case of its name on disk: "ZEBACC.CDX" finds "zebacc.cdx". `name` has
// to be in upper case, since only the found names are converted. With no match the name comes back
// as given, which fs::remove accepts for a file that does not exist.
std::string FileIn(const std::string& dir, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string found = entry.path().filename().string();
    std::string upper = found;
    for (char& c : upper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (upper == name) {
      return dir + "/" + found;
    }
  }
  return dir + "/" + name;
}

// Rebuilds the index of `table` (its data file's name, "ZEBOPER.DBF") in
// `dir` from the data file, as the program's opening of a base does when an
// index is missing.
void RebuildIndex(const std::string& dir, const std::string& table) {
  // The last three letters are replaced, so "ZEBOPER.DBF" gives "ZEBOPER.CDX". The removal has to
  // precede the opening, which would otherwise meet the index of the unaltered data.
  fs::remove(FileIn(dir, table.substr(0, table.size() - 3) + "CDX"));
  const std::string prefix = dir + "/";
  // The dictionary is shared by the whole test process, so both paths are set on each call and not
  // taken over from an earlier one.
  theDictionary.SetAdmFilePath(prefix.c_str());
  theDictionary.SetUserFilePath(prefix.c_str());
  TestOpener opener;
  // A fatal assertion returns from this function alone; callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(opener.OpenInformationBase()) << dir;
  CloseInformationBase();
}

// Positions matter to the callers: an option inserted at index 2 lands after "--batch", and the
// value of "--date" then moves from index 8 to 9.
std::vector<std::string> JobWords(const std::string& from, const std::string& to,
                                  const char* divisor) {
  return {Bin("zebwrap"), "--batch",         "--yes",   "--path-from",
          from,           "--path-to",       to,        "--date",
          kRollUpDate,    "--divisor",       divisor,   "--base-currency",
          "840",          "--account",       "00",      "--difference-account",
          "91",           "--no-denominate", "",        "--prices",
          "2, 3",         "--parameters",    "2.1, 3.2"};
}

// The divisor and the mode have to be those the pair was rolled up with, because the check
// computes the expected balances anew and compares them with the new base.
zeb_test::CommandResult Check(const std::string& from, const std::string& to, const char* divisor,
                              bool byTotals = false) {
  std::vector<std::string> words = JobWords(from, to, divisor);
  words.insert(words.begin() + 2, "--check");
  if (byTotals) {
    words.push_back("--by-totals");
  }
  return zeb_test::RunCommand(words);
}

// How the pair altered was rolled up.
enum class Rolled {
  kDivided,    // divisor 1000
  kUndivided,  // no divisor: no rounding difference is booked
  kByTotals,   // divisor 1000, the balances from the totals
};

// A sample base rolled up three times: with a divisor, without one (no
// rounding difference is booked) and with a divisor by totals.
class ProofPair {
 public:
  ProofPair() {
    // The fixed seed and operation count keep the sample base the same from run to run; the
    // expected text with 6785.77 below depends on it.
    const auto made = zeb_test::RunCommand(
        {Bin("zebwrap-sample"), "--dir", Old(), "--operations", "3000", "--seed", "5"});
    // The fatal assertions cannot be used in a constructor, so a failed step is recorded and the
    // next ones still run.
    EXPECT_EQ(made.exit_code, 0) << made.err;
    for (const Rolled rolled : {Rolled::kDivided, Rolled::kUndivided, Rolled::kByTotals}) {
      std::vector<std::string> words = JobWords(Old(), New(rolled), Divisor(rolled));
      if (rolled == Rolled::kByTotals) {
        words.push_back("--by-totals");
      }
      const auto ran = zeb_test::RunCommand(words);
      EXPECT_EQ(ran.exit_code, 0) << ran.err;
    }
  }
  // "0" stands for no division. The tests take the divisor from here too, so that a pair is
  // checked with the one it was made with.
  static const char* Divisor(Rolled rolled) { return rolled == Rolled::kUndivided ? "0" : "1000"; }
  std::string New(Rolled rolled) const {
    return dir_.Path(rolled == Rolled::kDivided     ? "new"
                     : rolled == Rolled::kUndivided ? "new0"
                                                    : "new-by-totals");
  }
  std::string Old() const { return dir_.Path("old"); }
  std::string New() const { return New(Rolled::kDivided); }
  // A copy of the pair to alter.
  std::pair<std::string, std::string> Copy(const std::string& name, Rolled rolled) const {
    const std::string root = dir_.Path(name);
    // Clears what an interrupted run of the same name left behind; fs::copy would fail on files
    // that are already there.
    fs::remove_all(root);
    fs::create_directories(root);
    // Without the recursive option fs::copy takes the files directly in the directory and no
    // subdirectories.
    fs::copy(Old(), root + "/old");
    fs::copy(New(rolled), root + "/new");
    return {root + "/old", root + "/new"};
  }

 private:
  zeb_test::TempDir dir_{"proof-alterations"};
};

// Built at the first call, so a test that is run alone gets its bases as well. Tests must alter a
// Copy, since later ones start from the same files.
ProofPair& Pair() {
  static ProofPair* pair = new ProofPair();
  return *pair;
}

// The opening-balance operations of the new base, dated the balance date.
bool IsOpening(const DbfBytes& dbf, int n) {
  return dbf.Get(n, "OPDATE") == kBalanceDate &&
         dbf.Get(n, "OPTEXT").starts_with(Oem("Авт. Входящий остаток на 30.06.99"));
}
// A difference operation also satisfies IsOpening, so a picker that wants an ordinary balance has
// to exclude it.
bool IsDifference(const DbfBytes& dbf, int n) {
  return IsOpening(dbf, n) && dbf.Get(n, "OPTEXT").find(Oem("Разн.")) != std::string::npos;
}
// Year-month-day texts sort as their dates do, so comparing strings is enough. The roll-up day
// itself counts as later.
bool IsLater(const DbfBytes& dbf, int n) {
  return dbf.Get(n, "OPDATE") >= "19990701";
}
// True for "-0.05", false for "0.00" and for a blank column: a single digit from 1 to 9 decides.
bool IsNonZero(const std::string& number) {
  return number.find_first_of("123456789") != std::string::npos;
}

struct Alteration {
  const char* name;
  const char* file;  // in the new base, or "old/..." in the existing one
  // Returns false when the base holds nothing to alter, which fails the test instead of checking
  // an unchanged pair.
  std::function<bool(DbfBytes&)> alter;
  const char* expected;  // a part of the failure message
  // Picks the pair to copy and, with it, the divisor and mode given to the check.
  Rolled rolled = Rolled::kDivided;
  bool keepIndex = false;  // leave the index as it was (the tag check's case)
};

// Changes record `pick` finds: false when there is none.
std::function<bool(DbfBytes&)> Edit(std::function<bool(const DbfBytes&, int)> pick,
                                    std::function<void(DbfBytes&, int)> change) {
  // Both functions are captured by value, because the closure lives on in the static table after
  // this call has returned.
  return [pick, change](DbfBytes& dbf) {
    const int n = dbf.Find([&](int r) { return pick(dbf, r); });
    if (n != 0) {
      change(dbf, n);
    }
    return n != 0;
  };
}

// The column name is kept as a pointer and must outlive the closure, as a literal does; the text
// is copied.
std::function<void(DbfBytes&, int)> SetTo(const char* column, const std::string& text,
                                          bool right = false) {
  return [column, text, right](DbfBytes& dbf, int n) { dbf.Set(n, column, text, right); };
}

const auto kAnyRecord = [](const DbfBytes&, int) { return true; };

// Only closures are made here. No base is built or read until a test runs one of them, so listing
// the tests stays cheap.
const std::vector<Alteration>& Alterations() {
  static const std::vector<Alteration> alterations = {
      {"OpeningAmount", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n) && !IsDifference(d, n); },
            SetTo("OPSUM", "123456.78", true)),
       "в новой базе 123456.78 / "},
      {"OpeningCurrencyAmount", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d,
               int n) { return IsOpening(d, n) && IsNonZero(d.Get(n, "OPVSUM")); },
            SetTo("OPVSUM", "9999.99", true)),
       " / 9999.99 / "},
      {"OpeningQuantity", "ZEBOPER.DBF",
       Edit(
           [](const DbfBytes& d, int n) { return IsOpening(d, n) && IsNonZero(d.Get(n, "OPQTY")); },
           SetTo("OPQTY", "777.777", true)),
       " / 777.777, рассчитано "},
      {"OpeningRemoved", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n) && !IsDifference(d, n); },
            [](DbfBytes& d, int n) { d.Delete(n); }),
       "В новой базе нет проводки остатка Д "},
      {"OpeningSubcontoChanged", "ZEBOPER.DBF",
       Edit(
           [](const DbfBytes& d, int n) {
             // Needs a balance with a debit subconto. Under another subconto the operation matches
             // no computed balance, so it is reported as superfluous and not as a wrong amount.
             return IsOpening(d, n) &&
                    d.Get(n, "OPDSUBK").find_first_not_of(' ') != std::string::npos;
           },
           SetTo("OPDSUBK", "    9    9    9    9")),
       "В новой базе лишняя проводка остатка Д "},
      {"OpeningJournalCode", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n); }, SetTo("OPJOUR", "01")),
       "журнал \"01\" вместо \"ДН\""},
      {"OpeningStatus", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n); }, SetTo("OPSTATUS", "C01")),
       "статус \"C01\""},
      {"OpeningSeries", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n); }, SetTo("OPSER", "7")),
       "серия \"7\""},
      {"OpeningNumbering", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n) && !IsDifference(d, n); },
            SetTo("OPNUM", "99999", true)),
       "Нумерация проводок входящих остатков нарушена: № "},
      {"DifferenceAmount", "ZEBOPER.DBF", Edit(IsDifference, SetTo("OPSUM", "5.00", true)),
       "Остаток по проводке разницы округления Д "},
      {"DifferenceRemoved", "ZEBOPER.DBF",
       Edit(IsDifference, [](DbfBytes& d, int n) { d.Delete(n); }),
       "В новой базе нет проводки разницы округления"},
      {"DifferenceWhenNoneIsDue", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n); },
            [](DbfBytes& d, int n) {
              // Starts from a real opening balance, so its date, journal code, status and series
              // are already right and the check can object to nothing but the difference itself.
              const int added = d.Append(n);
              d.Set(added, "OPTEXT", Oem("Авт. Входящий остаток на 30.06.99 Разн."));
              // The account columns hold the account padded to seven characters and then the
              // operation's date.
              d.Set(added, "OPDEBIT", "00     " + std::string(kBalanceDate));
              d.Set(added, "OPCREDIT", "91     " + std::string(kBalanceDate));
              d.Set(added, "OPDSUBK", "");
              d.Set(added, "OPCSUBK", "");
              d.Set(added, "OPVAL", "");
              d.Set(added, "OPSUM", "0.01", true);
              d.Set(added, "OPVSUM", "0.00", true);
              d.Set(added, "OPQTY", "0.000", true);
              // Numbered after the last opening-balance operation.
              long last = 0;
              // Stops before the added record, which still carries the number copied from record
              // n. The next free number keeps the numbering unbroken; a repeated one would be a
              // second thing for the check to complain about.
              for (int r = 1; r < added; ++r) {
                if (IsOpening(d, r)) {
                  last = std::max(last, std::stol(d.Get(r, "OPNUM")));
                }
              }
              d.Set(added, "OPNUM", std::to_string(last + 1), true);
            }),
       "(разница округления не возникает)", Rolled::kUndivided},
      {"LaterOperationChanged", "ZEBOPER.DBF", Edit(IsLater, SetTo("OPSUM", "1.11", true)),
       "В новой базе изменена операция от "},
      {"LaterOperationRemoved", "ZEBOPER.DBF",
       Edit(IsLater, [](DbfBytes& d, int n) { d.Delete(n); }), "В новой базе нет операции от "},
      {"OlderOperationLeft", "ZEBOPER.DBF", Edit(IsLater, SetTo("OPDATE", "19990115")),
       "В новой базе осталась операция до даты свертки от 15.01.1999"},
      {"DocumentRemoved", "ZEBDOC.DBF", Edit(kAnyRecord, [](DbfBytes& d, int n) { d.Delete(n); }),
       "Таблица ZEBDOC.DBF новой базы: нет записи "},
      {"DocumentChanged", "ZEBDOC.DBF", Edit(kAnyRecord, SetTo("DOCDATA", "changed")),
       "Таблица ZEBDOC.DBF новой базы: запись 1 отличается от существующей базы (DOCDATA)"},
      {"ConstantRemoved", "ZEBCONS.DBF",
       Edit([](const DbfBytes& d, int n) { return d.Get(n, "CONSTYPE") == "C"; },
            [](DbfBytes& d, int n) { d.Delete(n); }),
       "Таблица ZEBCONS.DBF новой базы: нет записи 1 из перенесенных"},
      {"ConstantValue", "ZEBCONS.DBF",
       Edit([](const DbfBytes& d, int n) { return d.Get(n, "CONSTYPE") == "C"; },
            SetTo("CONSVAL", "changed")),
       "Таблица ZEBCONS.DBF новой базы: запись 1 отличается от существующей базы (CONSVAL)"},
      {"ParameterNotDenominated", "ZEBCONS.DBF",
       Edit(
           [](const DbfBytes& d, int n) {
             // Picks parameter 1 of subconto kind 2, the "2.1" in JobWords' list of parameters,
             // whose value the roll-up has to divide.
             return d.Get(n, "CONSTYPE") == "M" && d.Get(n, "CONSNAME").starts_with("M    2") &&
                    d.Get(n, "CONSNAME").substr(26, 4) == "   1";
           },
           SetTo("CONSVAL", "2283.63")),
       "параметр субконто CONSVAL \"2283.63\", рассчитано "},
      {"SubcontoPrice", "ZEBSUBK.DBF",
       Edit([](const DbfBytes& d, int n) { return IsNonZero(d.Get(n, "SCPRICE")); },
            SetTo("SCPRICE", "1.00", true)),
       "цена SCPRICE \"1.00\", рассчитано "},
      {"SubcontoName", "ZEBSUBK.DBF", Edit(kAnyRecord, SetTo("SCNAME", "changed")),
       "Таблица ZEBSUBK.DBF новой базы: запись 1 отличается от существующей базы (SCNAME)"},
      {"AccountName", "ZEBACC.DBF", Edit(kAnyRecord, SetTo("ACCNAME", "changed")),
       "Таблица ZEBACC.DBF новой базы: запись 1 отличается от существующей базы (ACCNAME)"},
      {"QuantityFlagOf41_1", "ZEBACC.DBF",
       Edit([](const DbfBytes& d,
               int n) { return d.Get(n, "ACC") == "41 " && d.Get(n, "SUBACC") == "1  "; },
            [](DbfBytes& d, int n) { d.Set(n, "ACCQTY", d.Get(n, "ACCQTY") == "+" ? " " : "+"); }),
       "отличается от существующей базы (ACCQTY)"},
      {"TotalsAmount", "ZEBTOT.DBF",
       Edit([](const DbfBytes& d, int n) { return IsNonZero(d.Get(n, "TOTSUM1")); },
            SetTo("TOTSUM1", "1.00", true)),
       "Таблица ZEBTOT.DBF новой базы: запись "},
      {"JournalName", "ZEBJOUR.DBF", Edit(kAnyRecord, SetTo("JRNAME", "changed")),
       "Таблица ZEBJOUR.DBF новой базы: запись 1 отличается от существующей базы (JRNAME)"},
      {"SettingsRecord", "ZEBSYS1.DBF", Edit(kAnyRecord, SetTo("SETJOUR", "77")),
       "Таблица ZEBSYS1.DBF новой базы: запись 1 отличается от существующей базы (SETJOUR)"},
      {"TotalsBoundary", "ZEBSYS0.DBF", Edit(kAnyRecord, SetTo("SYSTOTPR", "19991")),
       "Системная запись новой базы: поле SYSTOTPR \"19991\""},
      {"VisibleIntervalStart", "ZEBSYS0.DBF", Edit(kAnyRecord, SetTo("SYSJFROM", "19980301")),
       "Системная запись новой базы: поле SYSJFROM \"19980301\""},
      {"TableThatNeverTravels", "ZEBSVPR.DBF",
       [](DbfBytes& d) {
         // A record of the existing base's table, put into the new base's.
         const DbfBytes source(FileIn(Pair().Old(), "ZEBSVPR.DBF"));
         if (source.count() == 0) {
           return false;
         }
         // The new base's table is meant to be empty and so has no record of its own to copy; the
         // bytes come from the existing base's table of the same layout.
         d.AppendBytes(source.Record(1));
         return true;
       },
       "Таблица ZEBSVPR.DBF новой базы не пуста"},
      {"ExistingBaseGainsAnOperation", "old/ZEBOPER.DBF",
       Edit(
           [](const DbfBytes& d, int n) {
             // An operation without a document is taken, so that the copy is not tied to one
             // either.
             return d.Get(n, "OPDATE") < "19990315" &&
                    d.Get(n, "OPDOC").find_first_not_of(' ') == std::string::npos;
           },
           [](DbfBytes& d, int n) {
             const int added = d.Append(n);
             d.Set(added, "OPDATE", "19990315");
             // The date stands in these columns too and has to follow OPDATE.
             d.Set(added, "OPDEBIT", "50     19990315");
             d.Set(added, "OPCREDIT", "51     19990315");
             d.Set(added, "OPDSUBK", "");
             d.Set(added, "OPCSUBK", "");
             d.Set(added, "OPVAL", "");
             // Debiting account 50 lowers its credit balance. 123.45 divided by 1000 is 0.12,
             // which is the gap between 6785.77 in the new base and the 6785.65 computed from the
             // altered one.
             d.Set(added, "OPSUM", "123.45", true);
             d.Set(added, "OPVSUM", "0.00", true);
             d.Set(added, "OPQTY", "0.000", true);
           }),
       "Остаток по проводке Д 00 К 50: в новой базе 6785.77 / 0.00 / 0.000, рассчитано 6785.65"},
      {"TagDisagreesWithItsData", "ZEBACC.DBF", Edit(kAnyRecord, SetTo("ACC", "ZZZ")),
       "Тег ACCKEY индекса таблицы ZEBACC.DBF не соответствует файлу данных", Rolled::kDivided,
       /*keepIndex=*/true},
      {"ByTotalsOpeningAmount", "ZEBOPER.DBF",
       Edit([](const DbfBytes& d, int n) { return IsOpening(d, n) && !IsDifference(d, n); },
            SetTo("OPSUM", "123456.78", true)),
       "в новой базе 123456.78 / ", Rolled::kByTotals},
      {"ByTotalsExistingTotalsChanged", "old/ZEBTOT.DBF",
       Edit(
           [](const DbfBytes& d, int n) {
             return d.Get(n, "TOTPER") == "19992" && d.Get(n, "TOTKIND") != "K" &&
                    d.Get(n, "TOTVAL") == "   " && IsNonZero(d.Get(n, "TOTSUM2"));
           },
           [](DbfBytes& d, int n) {
             // The addition has to survive the divisor: 1000000 becomes 1000.00, while 1.00 would
             // round away to 0.00. std::stoll stops at the decimal point, so "1234.56" turns into
             // "1001234.00".
             d.Set(n, "TOTSUM2", std::to_string(std::stoll(d.Get(n, "TOTSUM2")) + 1000000) + ".00",
                   true);
           }),
       "Остаток по проводке ", Rolled::kByTotals},
  };
  return alterations;
}

class ProofAlterationTest : public testing::TestWithParam<Alteration> {
 protected:
  static void SetUpTestSuite() {
    // These settings belong to the test process, where RebuildIndex opens bases; the programs it
    // starts run as processes of their own.
    CDate::SetBaseYear(1980);
    CDate::SetCenturyWindow(40);
    Pair();
  }
};

TEST_P(ProofAlterationTest, FailsTheCheckWithItsOwnMessage) {
  const Alteration& alteration = GetParam();
  const auto [from, to] = Pair().Copy(alteration.name, alteration.rolled);
  const std::string file = alteration.file;
  const bool inExisting = file.starts_with("old/");
  const std::string dir = inExisting ? from : to;
  // Drops the four characters of "old/": "old/ZEBTOT.DBF" becomes "ZEBTOT.DBF", looked for in the
  // existing base's copy.
  const std::string table = inExisting ? file.substr(4) : file;
  {
    // The inner block ends the object's life, and so writes the file, before the index is rebuilt
    // from it.
    DbfBytes dbf(FileIn(dir, table));
    ASSERT_TRUE(alteration.alter(dbf)) << "nothing to alter in " << table;
  }
  // With the index left alone its keys still describe the data before the edit, which is the
  // disagreement that case is about.
  if (!alteration.keepIndex) {
    ASSERT_NO_FATAL_FAILURE(RebuildIndex(dir, table));
  }
  const auto checked = Check(from, to, ProofPair::Divisor(alteration.rolled),
                             alteration.rolled == Rolled::kByTotals);
  // Exactly 1 is expected, so another nonzero code, as from a crash, does not count as a failed
  // check.
  EXPECT_EQ(checked.exit_code, 1) << checked.err;
  EXPECT_NE(checked.err.find(std::string(kFailed) + "\n"), std::string::npos) << checked.err;
  EXPECT_NE(checked.err.find(alteration.expected), std::string::npos) << checked.err;
  // Both halves of the copy lie under one root, so removing the parent of `from` clears them
  // together.
  fs::remove_all(fs::path(from).parent_path());
}

INSTANTIATE_TEST_SUITE_P(RawEdits, ProofAlterationTest, testing::ValuesIn(Alterations()),
                         [](const testing::TestParamInfo<Alteration>& info) {
                           // Test names must be unique and consist of letters, digits and
                           // underscores, so an alteration's name has to keep to that; it also
                           // names the directory of its copy.
                           return std::string(info.param.name);
                         });

// The pair as built passes; so it does after a preview of the existing
// base and after a second roll-up of it into another target, both of which
// refill its work tables, and so does that other pair.
TEST(ProofOfAGoodPairTest, PassesBeforeAndAfterAPreviewAndAnotherRollUp) {
  // Works on a copy because the preview and the second roll-up refill work tables in the existing
  // base, which the other tests share.
  const auto [from, to] = Pair().Copy("good", Rolled::kDivided);
  for (const Rolled rolled : {Rolled::kUndivided, Rolled::kByTotals}) {
    const auto passed =
        Check(from, Pair().New(rolled), ProofPair::Divisor(rolled), rolled == Rolled::kByTotals);
    EXPECT_EQ(passed.exit_code, 0) << passed.err;
  }
  const auto first = Check(from, to, "1000");
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.err.find(kPassed), std::string::npos) << first.err;

  std::vector<std::string> preview = JobWords(from, to + "-preview", "1000");
  preview.insert(preview.begin() + 2, "--dry-run");
  // Index 9 is the date's value now that "--dry-run" has been inserted. Another date makes the
  // preview compute other balances than those of the pair.
  preview[9] = "01.04.1999";
  const auto previewed = zeb_test::RunCommand(preview);
  ASSERT_EQ(previewed.exit_code, 0) << previewed.err;
  const auto afterPreview = Check(from, to, "1000");
  EXPECT_EQ(afterPreview.exit_code, 0) << afterPreview.err;

  // The target lies beside the copy under the same root, so the removal at the end takes it along.
  const auto again = zeb_test::RunCommand(JobWords(from, to + "-other", "1000"));
  ASSERT_EQ(again.exit_code, 0) << again.err;
  const auto afterAnother = Check(from, to, "1000");
  EXPECT_EQ(afterAnother.exit_code, 0) << afterAnother.err;
  const auto other = Check(from, to + "-other", "1000");
  EXPECT_EQ(other.exit_code, 0) << other.err;
  fs::remove_all(fs::path(from).parent_path());
}

// The chart's index says 73 where its record 23 holds account 71 (order
// and key count still valid): a job that looks the chart up through that
// index loses 71's subconto split. The job must not report success, and
// the check alone, given such a pair, must fail: it reads the chart from
// its data file.
TEST(ProofOfAChartIndexThatLiesTest, ThePairFailsTheCheck) {
  zeb_test::TempDir dir("proof-chart-index");
  const std::string old = dir.Path("old");
  const auto made = zeb_test::RunCommand(
      {Bin("zebwrap-sample"), "--dir", old, "--operations", "5000", "--seed", "7"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string index = FileIn(old, "ZEBACC.CDX");
  std::string bytes = zeb_test::ReadWholeFile(index);
  // Makes sure the byte is the second digit of 71 before it is changed; a sample base laid out
  // differently stops the test here.
  ASSERT_EQ(bytes.at(3039), '1');
  bytes[3039] = '3';
  zeb_test::WriteWholeFile(index, bytes);
  const auto ran = zeb_test::RunCommand(JobWords(old, dir.Path("new"), "1000"));
  EXPECT_EQ(ran.exit_code, 1) << ran.err;
  EXPECT_EQ(ran.err.find("Перенос информации завершен успешно"), std::string::npos) << ran.err;
  const auto checked = Check(old, dir.Path("new"), "1000");
  EXPECT_EQ(checked.exit_code, 1) << checked.err;

  // The same pair made without the lying index (whatever the opening of a
  // base does with one): a copy of the base whose chart holds 73 in that
  // record is rolled up, and the new base is given the chart as the
  // existing base holds it.
  const std::string renamed = dir.Path("renamed");
  // The altered index is copied along with the rest; RebuildIndex replaces it below.
  fs::copy(old, renamed);
  {
    DbfBytes chart(FileIn(renamed, "ZEBACC.DBF"));
    // Ties the edit to the right record: 23 has to hold account 71 in this sample base.
    ASSERT_EQ(chart.Get(23, "ACC"), "71 ");
    chart.Set(23, "ACC", "73");
  }
  ASSERT_NO_FATAL_FAILURE(RebuildIndex(renamed, "ZEBACC.DBF"));
  const std::string built = dir.Path("built");
  const auto rolled = zeb_test::RunCommand(JobWords(renamed, built, "1000"));
  ASSERT_EQ(rolled.exit_code, 0) << rolled.err;
  // Puts account 71 back into record 23, so the two charts agree again while the opening balances
  // remain those computed with 73 in its place.
  fs::copy_file(FileIn(old, "ZEBACC.DBF"), FileIn(built, "ZEBACC.DBF"),
                fs::copy_options::overwrite_existing);
  ASSERT_NO_FATAL_FAILURE(RebuildIndex(built, "ZEBACC.DBF"));
  const auto proved = Check(old, built, "1000");
  EXPECT_EQ(proved.exit_code, 1) << proved.err;
  // With 73 in that record the roll-up wrote no balance for 71 by subconto, and the check has to
  // miss it.
  EXPECT_NE(proved.err.find("В новой базе нет проводки остатка Д 00 К 71 субконто "),
            std::string::npos)
      << proved.err;
  // The charts are equal byte for byte, so the failure must come from the balances and not from a
  // difference between the tables.
  EXPECT_EQ(proved.err.find("ZEBACC.DBF"), std::string::npos) << proved.err;
}

}  // namespace
