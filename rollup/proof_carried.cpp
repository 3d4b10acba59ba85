/*
 * Checks the new base's tables against the existing base's and adds a finding where they disagree.
 * Unchanged tables, constants and documents are streamed side by side first; after a mismatch both
 * files are read whole, so that CompareTable can name the first difference. A CarryRule says which
 * source records travel and what a travelling one must have become, such as a value divided by
 * CarriedRules::divisor. The ExistingJournal must be filled before the calls that take it, since
 * laterOperations and droppedDocuments decide what is expected. CompareSystemRecords also hands
 * out the new base's journal interval and filter.
 */
#include "rollup/proof_carried.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_set>

#include "model/table_numbers.h"
#include "rollup/proof_opening.h"
#include "rollup/proof_table_scan.h"
#include "rollup/round_amount.h"
#include "rollup/text_lists.h"
#include "runtime/code_page.h"
#include "runtime/parallel_tasks.h"

namespace {

// Fields of table 0.
constexpr int kVersionField = 0;
constexpr int kModeField = 1;
constexpr int kTotalsStateField = 2;
constexpr int kTotalsPeriodField = 3;
constexpr int kClosedDateField = 6;
constexpr int kRollUpDateField = 7;
constexpr int kJournalFromField = 8;
constexpr int kJournalToField = 9;
constexpr int kFilterModeField = 10;
constexpr int kFilterListField = 11;
// Field of table 1: the flags, the second of which keeps amounts whole.
constexpr int kSettingsFlagsField = 4;
// Fields of table 3.
constexpr int kConstantTypeField = 0;
constexpr int kConstantNameField = 2;
constexpr int kConstantValueField = 3;
// Fields of table 4.
constexpr int kSubcontoKindField = 1;
constexpr int kPriceField = 4;
// Fields of table 10.
constexpr int kDocumentTypeField = 0;
constexpr int kDocumentKeyField = 1;

// Length of the codes in ExistingJournal::droppedDocuments. The same bytes are cut from a
// document's key at its start, and from a constant's name after its first letter.
constexpr std::size_t kDocumentCodeLength = 11;

// An empty text counts as blank too.
bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The records of a table, the deleted ones marked by their first byte.
struct TableRecords {
  ScannedTable table;
  // CompareTable keeps pointers into these strings, so the vector must not change while a
  // comparison runs.
  std::vector<std::string> records;
  bool read = false;
};

// Appends copies of the records, deleted ones included, and leaves it to the caller to filter
// them. On false the finding is already added, so callers just return.
bool ReadAll(CDataDictionary& dictionary, int number, const std::string& directory,
             TableRecords& out, ProofFindings& findings) {
  if (!out.table.Open(dictionary, number, directory)) {
    findings.Add(out.table.error());
    return false;
  }
  while (const char* record = out.table.Next()) {
    out.records.emplace_back(record, out.table.record_length());
  }
  // Next() gives null both at the end and on a read error; only failed() tells them apart, and
  // without it a table cut short would pass as complete.
  if (out.table.failed()) {
    findings.Add("Не читается таблица " + directory + out.table.file_name());
    return false;
  }
  out.read = true;
  return true;
}

// How a record of the source must be found in the new base: whether it
// travels, and how a record found differs from it (empty when it agrees).
struct CarryRule {
  // `index`: the record's number in its file, from 0.
  std::function<bool(const char* source, std::size_t index)> travels =
      [](const char*, std::size_t) { return true; };
  // Left unset for records that must be carried unchanged: StreamedSame then compares the raw
  // bytes, and CompareTable uses FirstDifferentField.
  std::function<std::string(const char* source, const char* found)> difference;
};

// The column of the first field that differs, or the deleted mark.
std::string FirstDifferentField(const ScannedTable& source, const ScannedTable& found,
                                const char* a, const char* b) {
  if (a[0] != b[0]) {
    return "отметка удаления";
  }
  // Runs by the source's field count while each table cuts its own record, so both layouts must
  // list the same fields in the same order.
  for (int field = 0; field < source.field_count(); ++field) {
    if (source.Field(a, field) != found.Field(b, field)) {
      return found.ColumnName(field);
    }
  }
  return {};
}

// Walks the source's records that travel beside the new table's, in
// order, and names the first that differ: a record missing, one too many
// (each judged by the record after it), or a record changed.
void CompareTable(TableRecords& source, TableRecords& found, const CarryRule& rule,
                  bool deletedTravel, ProofFindings& findings) {
  std::vector<const char*> want;
  for (std::size_t n = 0; n < source.records.size(); ++n) {
    const char* record = source.records[n].data();
    if ((deletedTravel || record[0] != '*') && rule.travels(record, n)) {
      want.push_back(record);
    }
  }
  // The number counts deleted records as well, so a finding points to the record's place in the
  // file and not among the records compared.
  std::vector<std::pair<const char*, std::size_t>> got;  // with its record number
  for (std::size_t n = 0; n < found.records.size(); ++n) {
    if (deletedTravel || found.records[n][0] != '*') {
      got.emplace_back(found.records[n].data(), n + 1);
    }
  }
  const auto differs = [&](const char* a, const char* b) {
    return rule.difference ? rule.difference(a, b)
                           : FirstDifferentField(source.table, found.table, a, b);
  };
  // False beyond the end of either list, which lets the walk below ask about i + 1 and j + 1
  // without testing the bounds first.
  const auto same = [&](std::size_t i, std::size_t j) {
    return i < want.size() && j < got.size() && differs(want[i], got[j].first).empty();
  };
  int64_t differing = 0;
  std::string first;
  // Keeps the wording of the first difference and merely counts the later ones, so a table gives
  // one finding however much of it differs.
  const auto note = [&](std::string text) {
    if (differing++ == 0) {
      first = std::move(text);
    }
  };
  std::size_t i = 0;
  std::size_t j = 0;
  // Looks one record ahead to get back in step. With A B C wanted and A C found, B meets C, the
  // next wanted record matches, so B is missing and only i moves. With A X B found for A B, X is
  // one too many and only j moves. If neither neighbour matches, the record counts as changed and
  // both move. The last branch is reached only with i and j both in range.
  while (i < want.size() || j < got.size()) {
    if (same(i, j)) {
      ++i;
      ++j;
    } else if (i < want.size() && (j == got.size() || same(i + 1, j))) {
      note("нет записи " + std::to_string(i + 1) + " из перенесенных существующей базы");
      ++i;
    } else if (j < got.size() && (i == want.size() || same(i, j + 1))) {
      note("лишняя запись " + std::to_string(got[j].second));
      ++j;
    } else {
      note("запись " + std::to_string(got[j].second) + " отличается от существующей базы (" +
           differs(want[i], got[j].first) + ")");
      ++i;
      ++j;
    }
  }
  if (differing > 0) {
    findings.Add(
        "Таблица " + found.table.file_name() + " новой базы: " + first +
        (differing > 1 ? ", расхождений в таблице: " + std::to_string(differing) : std::string()));
  }
}

// Kopecks as text: -5 gives "-0.05", the cents being filled up to two digits. The magnitude is
// taken in unsigned arithmetic, because negating the lowest int64_t would overflow.
std::string UnitsText(int64_t units) {
  const bool negative = units < 0;
  const uint64_t value = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string cents = std::to_string(value % 100);
  cents.insert(0, 2 - cents.size(), '0');
  return (negative ? "-" : "") + std::to_string(value / 100) + "." + cents;
}

// True when the records of `found` are those of `source` that travel,
// each agreeing with its source, in order: the two files streamed side by
// side, nothing kept.
bool StreamedSame(ScannedTable& source, ScannedTable& found, const CarryRule& rule,
                  bool deletedTravel) {
  // The byte comparison below reads the source's record length from both records, so unequal
  // lengths must be turned away first.
  if (source.record_length() != found.record_length()) {
    return false;
  }
  // Skips deleted records of the new table under the same condition as the source loop does, or
  // the two streams would fall out of step.
  const auto nextFound = [&] {
    const char* record = found.Next();
    while (record != nullptr && !deletedTravel && record[0] == '*') {
      record = found.Next();
    }
    return record;
  };
  while (const char* a = source.Next()) {
    // number() counts from 1 and the rule's index from 0, the same index CompareTable passes, so
    // both ways of comparing let the same records travel.
    if ((!deletedTravel && a[0] == '*') || !rule.travels(a, source.number() - 1)) {
      continue;
    }
    const char* b = nextFound();
    if (b == nullptr || (rule.difference ? !rule.difference(a, b).empty()
                                         : std::memcmp(a, b, source.record_length()) != 0)) {
      return false;
    }
  }
  // The new table must have no record left over. A read error also ends a stream early, so it
  // counts as a mismatch and sends the caller to the full read, which reports it.
  return nextFound() == nullptr && !source.failed() && !found.failed();
}

// Compares a table of both bases by `rule`, whose layouts are those of
// `layout` (opened, not read): streamed first, and read whole to name the
// differences only when there are some.
void CompareByRule(CDataDictionary& dictionary, int number, const std::string& from,
                   const std::string& to, TableRecords& layout, TableRecords& foundLayout,
                   const CarryRule& rule, bool deletedTravel, ProofFindings& findings) {
  // The streaming only gives a yes or no and adds no finding; what is reported comes from the full
  // read below.
  if (StreamedSame(layout.table, foundLayout.table, rule, deletedTravel)) {
    return;
  }
  // Read afresh, since the scans in `layout` and `foundLayout` have already moved on. The rule's
  // lambdas still cut these records through the layout tables they captured, which is why those
  // must outlive this call.
  TableRecords source;
  TableRecords found;
  if (ReadAll(dictionary, number, from, source, findings) &&
      ReadAll(dictionary, number, to, found, findings)) {
    CompareTable(source, found, rule, deletedTravel, findings);
  }
}

// Opens without reading, so that a rule can refer to both layouts before any record is taken.
// Stops at the first table that does not open, with its error as the finding.
bool OpenBoth(CDataDictionary& dictionary, int number, const std::string& from,
              const std::string& to, TableRecords& source, TableRecords& found,
              ProofFindings& findings) {
  for (auto [table, directory] : {std::pair{&source, &from}, std::pair{&found, &to}}) {
    if (!table->table.Open(dictionary, number, *directory)) {
      findings.Add(table->table.error());
      return false;
    }
  }
  return true;
}

// Byte for byte: the two files are streamed side by side, and read whole to
// name the difference only when there is one.
void CompareUnchanged(CDataDictionary& dictionary, int number, const std::string& from,
                      const std::string& to, ProofFindings& findings) {
  {
    // The inner block ends both scans before the files are opened again for the full read.
    ScannedTable source;
    ScannedTable found;
    if (!source.Open(dictionary, number, from) || !found.Open(dictionary, number, to)) {
      findings.Add(!source.error().empty() ? source.error() : found.error());
      return;
    }
    // Differing counts settle the matter without reading a record, and equal record lengths are
    // needed for the memcmp below.
    bool same = source.record_count() == found.record_count() &&
                source.record_length() == found.record_length();
    while (same) {
      const char* a = source.Next();
      const char* b = found.Next();
      if (a == nullptr || b == nullptr) {
        // Equal here only if both are null, that is, both files ended together; a failed read also
        // returns null and must not pass for the end.
        same = a == b && !source.failed() && !found.failed();
        break;
      }
      same = std::memcmp(a, b, source.record_length()) == 0;
    }
    if (same) {
      return;
    }
  }
  TableRecords source;
  TableRecords found;
  if (ReadAll(dictionary, number, from, source, findings) &&
      ReadAll(dictionary, number, to, found, findings)) {
    // The default rule lets each record travel, and deleted ones take part too, so a changed
    // deletion mark is a difference.
    CompareTable(source, found, CarryRule{}, /*deletedTravel=*/true, findings);
  }
}

// Empty means no live record: records marked deleted may remain in the file. A table that cannot
// be read gets ReadAll's finding instead.
void CheckEmpty(CDataDictionary& dictionary, int number, const std::string& to,
                ProofFindings& findings) {
  TableRecords found;
  if (!ReadAll(dictionary, number, to, found, findings)) {
    return;
  }
  const auto live = std::count_if(found.records.begin(), found.records.end(),
                                  [](const std::string& r) { return r[0] != '*'; });
  if (live > 0) {
    findings.Add("Таблица " + found.table.file_name() + " новой базы не пуста: записей " +
                 std::to_string(live));
  }
}

// The price of a subconto of a listed kind, divided.
void CompareSubconto(CDataDictionary& dictionary, const std::string& from, const std::string& to,
                     const CarriedRules& rules, ProofFindings& findings) {
  TableRecords source;
  TableRecords found;
  if (!ReadAll(dictionary, kSubcontoTable, from, source, findings) ||
      !ReadAll(dictionary, kSubcontoTable, to, found, findings)) {
    return;
  }
  const ScannedTable& s = source.table;
  const ScannedTable& f = found.table;
  CarryRule rule;
  // All fields but the price must agree as text. The price is compared as a number of kopecks, so
  // its spelling may differ.
  rule.difference = [&](const char* a, const char* b) -> std::string {
    for (int field = 0; field < s.field_count(); ++field) {
      if (field != kPriceField) {
        if (s.Field(a, field) != f.Field(b, field)) {
          return f.ColumnName(field);
        }
        continue;
      }
      const auto price = DecimalUnits(s.Field(a, field), 2);
      // A divisor of 0 means that nothing is divided, and each price must then stay as it was.
      const bool listed =
          rules.divisor != 0 &&
          ListHolds(rules.priceKindList, std::string(TrimmedView(s.Field(a, kSubcontoKindField))));
      // With divisor 1000, a listed price of 5000.00 is 500000 kopecks and must come out as 500,
      // or 5.00. A source price that does not read leaves nothing expected and is reported, with
      // "?" in place of the figure.
      const auto expected = price && listed ? DivideKopecks(*price, rules.divisor) : price;
      if (!expected || DecimalUnits(f.Field(b, field), 2) != expected) {
        return "цена " + f.ColumnName(field) + " \"" + std::string(TrimmedView(f.Field(b, field))) +
               "\", рассчитано " + (expected ? UnitsText(*expected) : std::string("?"));
      }
    }
    // The mark is compared last, so a record that differs in a field too is reported by that
    // field.
    return a[0] == b[0] ? std::string() : std::string("отметка удаления");
  };
  CompareTable(source, found, rule, /*deletedTravel=*/true, findings);
}

// The number at the head of a value text: digits with an optional point
// and exponent after spaces; 0 when there is none.
long double LeadingNumber(std::string_view text) {
  // The copy ends in a null character, which a string_view does not promise and the pointer loops
  // below rely on.
  const std::string copy(text);
  const char* begin = copy.c_str();
  while (*begin == ' ' || *begin == '\t') {
    ++begin;
  }
  if (!(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '-' || *begin == '+' ||
        *begin == '.')) {
    return 0;
  }
  // Only decimal texts: a hexadecimal or infinity text reads as its first digits.
  std::string number;
  // Takes a sign only at the head or right after an exponent letter: "12.5e3 x" gives 12500, and
  // "1-2" stops before the minus and gives 1.
  for (const char* c = begin; *c != '\0'; ++c) {
    if (std::isdigit(static_cast<unsigned char>(*c)) || *c == '.' || *c == 'e' || *c == 'E' ||
        ((*c == '-' || *c == '+') && (c == begin || c[-1] == 'e' || c[-1] == 'E'))) {
      number += *c;
    } else {
      break;
    }
  }
  return std::strtold(number.c_str(), nullptr);
}

// Whether a denominated parameter's value text says `value` (as the
// roll-up writes it: empty below 0.001 or above 1e60, whole units with the
// whole-amounts option, kopecks otherwise).
bool ValueTextSays(std::string_view text, long double value, bool wholeAmounts) {
  // A value of 0 falls under the lower limit, so its text must be blank and "0.00" would be a
  // difference.
  if (std::fabs(value) > 1e60L || std::fabs(value) < 0.001L) {
    return IsBlankText(text);
  }
  std::string digits;
  for (const char c : TrimmedView(text)) {
    // Commas are dropped before reading, so "1,234.50" reads as 1234.50, that is 123450 kopecks.
    if (c != ',') {
      digits += c;
    }
  }
  if (wholeAmounts) {
    const auto whole = DecimalUnits(digits, 0);
    // The tolerance takes a half rounded either way: for 2.5 both 2 and 3 are accepted.
    return whole && std::fabs(static_cast<long double>(*whole) - value) <= 0.5L;
  }
  return DecimalUnits(digits, 2) == std::llround(value * 100);
}

// Both the type and the first letter count: a "Q" constant whose name begins otherwise is carried
// like any other.
bool IsDocumentConstant(std::string_view type, std::string_view name) {
  return type == "Q" && (name.starts_with('Q') || name.starts_with('E'));
}

// The "kind.parameter" entry of a parameter constant's name, between commas.
std::string ParameterEntryOf(std::string_view name) {
  // Positions count from 1 and include the last: (2, 6) is substr(1, 5). The test against the size
  // keeps substr from throwing on a short name, which gives an empty part instead.
  const auto characters = [name](std::size_t first, std::size_t last) {
    return first <= name.size() ? TrimmedView(name.substr(first - 1, last - first + 1))
                                : std::string_view();
  };
  // The commas on both sides make the search match whole entries only, so ",ab.p1," is not found
  // within ",ab.p12,". An entry at either end of the list matches only if the list itself begins
  // and ends with a comma.
  return "," + std::string(characters(2, 6)) + "." + std::string(characters(27, 30)) + ",";
}

// Works in two passes over the source: `names` is scanned first to find the constants that go,
// then CompareByRule streams `source` from its start. One scan could not serve both, since the
// first pass uses it up.
void CompareConstants(CDataDictionary& dictionary, const std::string& from, const std::string& to,
                      const CarriedRules& rules, const ExistingJournal& journal, bool wholeAmounts,
                      ProofFindings& findings) {
  TableRecords source;
  TableRecords found;
  TableRecords names;
  if (!OpenBoth(dictionary, kConstantsTable, from, to, source, found, findings) ||
      !names.table.Open(dictionary, kConstantsTable, from)) {
    return;
  }
  const ScannedTable& s = source.table;
  const ScannedTable& f = found.table;
  // The document constants that go with their operations: for each
  // document operation that went, the first "Q" constant of its document in
  // the order of the name (one more for each operation of the same
  // document), and every "E" one.
  std::unordered_set<std::size_t> dropped;
  // Without later operations this pass is not needed: the rule below then turns away document
  // constants by type and name alone.
  if (journal.laterOperations) {
    std::unordered_map<std::string, std::size_t> operations;
    for (const std::string& code : journal.droppedDocuments) {
      ++operations[code];
    }
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::size_t>>> qConstants;
    while (const char* record = names.table.Next()) {
      const std::string_view name = s.Field(record, kConstantNameField);
      // The length test leaves room for the leading letter and the full code, so the substr below
      // yields all 11 characters.
      if (record[0] == '*' || s.Field(record, kConstantTypeField) != "Q" ||
          name.size() < kDocumentCodeLength + 1) {
        continue;
      }
      const std::string code(name.substr(1, kDocumentCodeLength));
      if (!operations.contains(code)) {
        continue;
      }
      // Records are remembered by their place in the file, the same number that the rule is given
      // later.
      const std::size_t index = names.table.number() - 1;
      if (name[0] == 'E') {
        dropped.insert(index);
      } else if (name[0] == 'Q') {
        qConstants[code].emplace_back(std::string(name), index);
      }
    }
    for (auto& [code, named] : qConstants) {
      // Constants of the same name keep their file order, so which of them goes does not depend on
      // the sort.
      std::stable_sort(named.begin(), named.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      // Each dropped operation takes one "Q" constant with it: with two operations and three
      // constants the first two go and the third must be in the new base. With more operations
      // than constants, all of them go.
      const std::size_t goes = std::min(named.size(), operations[code]);
      for (std::size_t k = 0; k < goes; ++k) {
        dropped.insert(named[k].second);
      }
    }
  }
  CarryRule rule;
  rule.travels = [&](const char* record, std::size_t index) {
    if (journal.laterOperations) {
      return !dropped.contains(index);
    }
    return !IsDocumentConstant(s.Field(record, kConstantTypeField),
                               s.Field(record, kConstantNameField));
  };
  rule.difference = [&](const char* a, const char* b) -> std::string {
    const std::string_view name = s.Field(a, kConstantNameField);
    // Only type "M" constants named with "M" and present in the parameter list are divided; other
    // constants must agree in each field, the value included.
    const bool parameter = rules.divisor != 0 && s.Field(a, kConstantTypeField) == "M" &&
                           name.starts_with('M') &&
                           rules.parameterList.find(ParameterEntryOf(name)) != std::string::npos;
    for (int field = 0; field < s.field_count(); ++field) {
      if (field != kConstantValueField || !parameter) {
        if (s.Field(a, field) != f.Field(b, field)) {
          return f.ColumnName(field);
        }
        continue;
      }
      // With divisor 1000, a value text of "1500000" gives 1500, for which the new base may hold
      // "1,500.00", or "1500" with whole amounts. Text after the leading number is ignored.
      long double value =
          LeadingNumber(s.Field(a, field)) / static_cast<long double>(rules.divisor);
      RoundAmount(value, 2);
      if (!ValueTextSays(f.Field(b, field), value, wholeAmounts)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2Lf", value);
        return "параметр субконто " + f.ColumnName(field) + " \"" +
               AnsiToUtf8(OemToAnsi(TrimmedView(f.Field(b, field)))) + "\", рассчитано " + text;
      }
    }
    return b[0] == '*' ? std::string("отметка удаления") : std::string();
  };
  CompareByRule(dictionary, kConstantsTable, from, to, source, found, rule,
                /*deletedTravel=*/false, findings);
}

void CompareDocuments(CDataDictionary& dictionary, const std::string& from, const std::string& to,
                      const ExistingJournal& journal, ProofFindings& findings) {
  // With no operation on or after the roll-up date no document is carried over, so the source need
  // not be opened.
  if (!journal.laterOperations) {
    CheckEmpty(dictionary, kDocumentsTable, to, findings);
    return;
  }
  TableRecords source;
  TableRecords found;
  if (!OpenBoth(dictionary, kDocumentsTable, from, to, source, found, findings)) {
    return;
  }
  // The views point into journal.droppedDocuments, which must stay unchanged until the comparison
  // ends.
  const std::unordered_set<std::string_view> codes(journal.droppedDocuments.begin(),
                                                   journal.droppedDocuments.end());
  const ScannedTable& s = source.table;
  CarryRule rule;
  rule.travels = [&](const char* record, std::size_t) {
    const std::string_view key = s.Field(record, kDocumentKeyField);
    // Only type "Q" records go with their operation; a record of another type travels even if its
    // key begins with a dropped code.
    return !(s.Field(record, kDocumentTypeField) == "Q" && key.size() >= kDocumentCodeLength &&
             codes.contains(key.substr(0, kDocumentCodeLength)));
  };
  CompareByRule(dictionary, kDocumentsTable, from, to, source, found, rule,
                /*deletedTravel=*/false, findings);
}

// The pointer leads into `table`'s own strings and is valid only while they are. Null if the table
// is empty or wholly deleted.
const char* FirstLive(const TableRecords& table) {
  for (const std::string& record : table.records) {
    if (record[0] != '*') {
      return record.data();
    }
  }
  return nullptr;
}

// Taken from the new base, whose value texts are being judged. False also when the table cannot be
// read, in which case ReadAll has added the finding.
bool WholeAmounts(CDataDictionary& dictionary, const std::string& to, ProofFindings& findings) {
  TableRecords settings;
  if (!ReadAll(dictionary, kSysRecord1Table, to, settings, findings)) {
    return false;
  }
  const char* record = FirstLive(settings);
  return record != nullptr && settings.table.Field(record, kSettingsFlagsField).substr(1, 1) == "*";
}

}  // namespace

CarriedRules CarriedRulesOf(const JobValues& values) {
  CarriedRules rules;
  rules.divisor = static_cast<int64_t>(values.divisor);
  // Both lists are turned into the files' code page once here, so that field bytes can be looked
  // up in them without converting each record.
  rules.priceKindList = AnsiToOem(values.priceKindList);
  rules.parameterList = AnsiToOem(values.parameterList);
  rules.balancePeriod = values.balanceDate.Format(CDate::DF_PERIOD);
  // The interval expected of a journal without later operations. A balance date of 31.12.1998 with
  // a roll-up date of 01.01.1999 gives 19981201 to 19990331.
  rules.rebuiltJournalFrom = values.balanceDate.BegOfMonth().Format(CDate::DF_YYYYMMDD);
  rules.rebuiltJournalTo = values.rollUpDate.EndOfQuarter().Format(CDate::DF_YYYYMMDD);
  return rules;
}

// Gathers the wrong fields first and then gives each its own finding. With `repeat` only the
// totals state and period are judged, as the other fields are then the base's own. `filter` stays
// untouched if a table cannot be read or the new base has no live system record.
void CompareSystemRecords(CDataDictionary& dictionary, const std::string& from,
                          const std::string& to, const CarriedRules& rules,
                          const ExistingJournal& journal, bool repeat, JournalFilter& filter,
                          ProofFindings& findings) {
  TableRecords source;
  TableRecords found;
  if (!ReadAll(dictionary, kSysRecord0Table, from, source, findings) ||
      !ReadAll(dictionary, kSysRecord0Table, to, found, findings)) {
    return;
  }
  const char* a = FirstLive(source);
  const char* b = FirstLive(found);
  if (b == nullptr) {
    findings.Add("В новой базе нет системной записи");
    return;
  }
  const ScannedTable& s = source.table;
  const ScannedTable& f = found.table;
  const std::string blankDate(8, ' ');
  std::vector<int> wrong;
  // With no live record in the source there is nothing to compare with, and the field passes.
  const auto expectSource = [&](int field) {
    if (a != nullptr && s.Field(a, field) != f.Field(b, field)) {
      wrong.push_back(field);
    }
  };
  if (!repeat) {
    expectSource(kVersionField);
    expectSource(kModeField);
  }
  // A state that does not read gives no value, which also differs from 0 and is reported.
  if (DecimalUnits(f.Field(b, kTotalsStateField), 0) != 0) {
    wrong.push_back(kTotalsStateField);
  }
  if (TrimmedView(f.Field(b, kTotalsPeriodField)) != rules.balancePeriod) {
    wrong.push_back(kTotalsPeriodField);
  }
  for (const int field : {kClosedDateField, kRollUpDateField}) {
    if (!repeat && !IsBlankText(f.Field(b, field))) {
      wrong.push_back(field);
    }
  }
  if (repeat) {
    // The base's own interval and filter.
  } else if (journal.laterOperations) {
    // Later operations travel with the journal, so its interval and filter must be the source's;
    // otherwise they must be the rebuilt interval with the filter off.
    for (const int field :
         {kJournalFromField, kJournalToField, kFilterModeField, kFilterListField}) {
      expectSource(field);
    }
  } else {
    if (f.Field(b, kJournalFromField) != rules.rebuiltJournalFrom) {
      wrong.push_back(kJournalFromField);
    }
    if (f.Field(b, kJournalToField) != rules.rebuiltJournalTo) {
      wrong.push_back(kJournalToField);
    }
    if (DecimalUnits(f.Field(b, kFilterModeField), 0) != 0) {
      wrong.push_back(kFilterModeField);
    }
    if (!IsBlankText(f.Field(b, kFilterListField))) {
      wrong.push_back(kFilterListField);
    }
  }
  for (const int field : wrong) {
    findings.Add("Системная запись новой базы: поле " + f.ColumnName(field) + " \"" +
                 AnsiToUtf8(OemToAnsi(TrimmedView(f.Field(b, field)))) + "\"");
  }
  // Filled from what the new base really holds, even where a field was just reported as wrong. A
  // mode that does not read becomes 0.
  filter.from = std::string(f.Field(b, kJournalFromField));
  filter.to = std::string(f.Field(b, kJournalToField));
  filter.mode = static_cast<int>(DecimalUnits(f.Field(b, kFilterModeField), 0).value_or(0));
  filter.list = std::string(TrimmedView(f.Field(b, kFilterListField)));
}

void CompareUnchangedTables(CDataDictionary& dictionary, const std::string& from,
                            const std::string& to, const CarriedRules& rules,
                            ProofFindings& findings) {
  for (const int table : {kSysRecord1Table, kAccountsTable, kTotalsTable, kJournalsTable}) {
    CompareUnchanged(dictionary, table, from, to, findings);
  }
  // Compared apart from the tables above because prices of the listed kinds are divided, so byte
  // equality cannot be asked of it.
  CompareSubconto(dictionary, from, to, rules, findings);
  for (const int table : {kLedgerTable, kTemplatesTable, kSubcontoKindsTable}) {
    CheckEmpty(dictionary, table, to, findings);
  }
}

void CompareDocumentTables(CDataDictionary& dictionary, const std::string& from,
                           const std::string& to, const CarriedRules& rules,
                           const ExistingJournal& journal, ProofFindings& findings) {
  // Read before the tasks start: it may add to `findings`, and the constants task needs the
  // result.
  const bool wholeAmounts = WholeAmounts(dictionary, to, findings);
  // The tasks get separate findings so that they do not write to one object at the same time. The
  // merge below relies on both being finished when RunTasks returns, and keeps the constants'
  // findings ahead of the documents'.
  ProofFindings documents;
  documents.listAtMost = findings.listAtMost;
  RunTasks({[&] { CompareConstants(dictionary, from, to, rules, journal, wholeAmounts, findings); },
            [&] { CompareDocuments(dictionary, from, to, journal, documents); }});
  for (const std::string& text : documents.listed) {
    findings.Add(text);
  }
  // Add accounts for the listed texts, so only those counted but not listed are added here: with 7
  // counted and 3 listed, 4 more.
  findings.count += documents.count - static_cast<int64_t>(documents.listed.size());
}
