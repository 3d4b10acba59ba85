#include "rollup/journal_comparison.h"

#include <functional>
#include <string_view>
#include <unordered_map>

#include "rollup/record_stream.h"
#include "runtime/code_page.h"

namespace {

// The columns an operation is named by in the messages.
struct JournalColumns {
  const xbase::Column* date = nullptr;
  const xbase::Column* series = nullptr;
  const xbase::Column* number = nullptr;
  const xbase::Column* line = nullptr;
  const xbase::Column* text = nullptr;

  bool Find(const xbase::ColumnList& columns) {
    date = xbase::FindColumn(columns, "OPDATE");
    series = xbase::FindColumn(columns, "OPSER");
    number = xbase::FindColumn(columns, "OPNUM");
    line = xbase::FindColumn(columns, "OPLINE");
    text = xbase::FindColumn(columns, "OPTEXT");
    return date && series && number && line && text;
  }
};

std::string_view Column(std::string_view record, const xbase::Column* column) {
  return record.substr(column->offset, column->length);
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// "от 05.03.1999 серии 5 № 12 строка 1"
std::string Describe(std::string_view record, const JournalColumns& columns) {
  const std::string_view date = Column(record, columns.date);
  std::string dateText = Trimmed(date);
  if (dateText.size() == 8) {
    dateText = dateText.substr(6, 2) + "." + dateText.substr(4, 2) + "." + dateText.substr(0, 4);
  }
  return "от " + dateText + " серии " +
         AnsiToUtf8(OemToAnsi(Trimmed(Column(record, columns.series)))) + " № " +
         Trimmed(Column(record, columns.number)) + " строка " +
         Trimmed(Column(record, columns.line));
}

// The records of a journal file in record order.
class JournalReader {
 public:
  bool Open(const std::string& path, std::string* why) {
    if (!stream_.Open(path) || !columns_.Find(stream_.file().columns())) {
      *why = "Не читается журнал операций " + path;
      return false;
    }
    return true;
  }
  // The next record, the deleted mark first, valid until a call that reads
  // a new block (NextReadsBlock); empty at the end. A read error ends the
  // records and is kept in failed().
  std::string_view Next() {
    const char* record = stream_.Next();
    return record ? std::string_view(record, stream_.record_length()) : std::string_view();
  }
  // The next call reads a new block, over the records given before.
  bool NextReadsBlock() const { return stream_.NextReadsBlock(); }
  const JournalColumns& columns() const { return columns_; }
  bool failed() const { return stream_.failed(); }

 private:
  RecordStream stream_;
  JournalColumns columns_;
};

// The operations of a reader dated on or after the roll-up date, one ahead.
// Both are looked at where the reader read them; the current one is copied
// into a buffer of its own only when the reader is about to read its next
// block over it.
class LaterOperations {
 public:
  LaterOperations(JournalReader& reader, std::string date,
                  std::function<void(std::string_view)> older)
      : reader_(reader), date_(std::move(date)), older_(std::move(older)) {
    current_ = Fetch();
    next_ = Fetch();
  }
  // Empty at the end.
  std::string_view current() const { return current_; }
  std::string_view next() const { return next_; }
  void Advance() {
    current_ = next_;
    next_ = Fetch();
  }

 private:
  std::string_view Fetch() {
    for (std::string_view record = Read(); !record.empty(); record = Read()) {
      // Records marked deleted are not operations.
      if (record[0] == '*') {
        continue;
      }
      if (Column(record, reader_.columns().date) >= date_) {
        return record;
      }
      if (older_) {
        older_(record);
      }
    }
    return {};
  }
  // The reader's next record, the current one kept first where the read
  // would overwrite it.
  std::string_view Read() {
    if (!current_.empty() && current_.data() != kept_.data() && reader_.NextReadsBlock()) {
      kept_.assign(current_);
      current_ = kept_;
    }
    return reader_.Next();
  }

  JournalReader& reader_;
  std::string date_;
  std::function<void(std::string_view)> older_;
  std::string_view current_;
  std::string_view next_;
  std::string kept_;
};

// Two operations are the same when every byte after the deleted mark is.
bool Same(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && a.substr(1) == b.substr(1);
}

}  // namespace

JournalFindings CompareJournals(const JournalComparison& comparison) {
  JournalFindings findings;
  const auto report = [&](std::string text) {
    ++findings.differences;
    if (static_cast<int>(findings.listed.size()) < comparison.listAtMost) {
      findings.listed.push_back(std::move(text));
    }
  };
  std::string why;
  JournalReader newReader;
  if (!newReader.Open(comparison.newJournal, &why)) {
    report(why);
    return findings;
  }
  const std::string rollUpDate = comparison.rollUpDate.Format(CDate::DF_YYYYMMDD);
  const std::string balanceDate = comparison.balanceDate.Format(CDate::DF_YYYYMMDD);
  const std::string openingText = AnsiToOem(comparison.openingText);
  const JournalColumns& columns = newReader.columns();
  LaterOperations fresh(newReader, rollUpDate, [&](std::string_view record) {
    if (Column(record, columns.date) == balanceDate &&
        Column(record, columns.text).substr(0, openingText.size()) == openingText) {
      ++findings.opening;
      if (comparison.keepOpening) {
        findings.openingRecords.emplace_back(record);
      }
    } else {
      report("В новой базе осталась операция до даты свертки " + Describe(record, columns));
    }
  });
  if (comparison.compareLater && comparison.newMayHoldMore) {
    JournalReader oldReader;
    if (!oldReader.Open(comparison.oldJournal, &why)) {
      report(why);
      return findings;
    }
    // The new journal's later operations by their bytes, each as often as
    // it is there.
    std::unordered_map<std::string, int64_t> held;
    for (; !fresh.current().empty(); fresh.Advance()) {
      ++held[std::string(fresh.current().substr(1))];
    }
    LaterOperations old(oldReader, rollUpDate,
                        [&](std::string_view) { ++findings.olderInExisting; });
    for (; !old.current().empty(); old.Advance()) {
      ++findings.laterCompared;
      const auto found = held.find(std::string(old.current().substr(1)));
      if (found == held.end() || found->second == 0) {
        report("В новой базе нет операции " + Describe(old.current(), oldReader.columns()));
      } else {
        --found->second;
      }
    }
    if (oldReader.failed()) {
      report("Не читается журнал операций " + comparison.oldJournal);
    }
  } else if (comparison.compareLater) {
    JournalReader oldReader;
    if (!oldReader.Open(comparison.oldJournal, &why)) {
      report(why);
      return findings;
    }
    LaterOperations old(oldReader, rollUpDate,
                        [&](std::string_view) { ++findings.olderInExisting; });
    while (!old.current().empty() || !fresh.current().empty()) {
      if (Same(old.current(), fresh.current())) {
        ++findings.laterCompared;
        old.Advance();
        fresh.Advance();
      } else if (!old.current().empty() &&
                 (fresh.current().empty() || Same(old.next(), fresh.current()))) {
        report("В новой базе нет операции " + Describe(old.current(), oldReader.columns()));
        ++findings.laterCompared;
        old.Advance();
      } else if (!fresh.current().empty() &&
                 (old.current().empty() || Same(old.current(), fresh.next()))) {
        report("В новой базе лишняя операция " + Describe(fresh.current(), columns));
        fresh.Advance();
      } else {
        report("В новой базе изменена операция " + Describe(old.current(), oldReader.columns()));
        ++findings.laterCompared;
        old.Advance();
        fresh.Advance();
      }
    }
    if (oldReader.failed()) {
      report("Не читается журнал операций " + comparison.oldJournal);
    }
  } else {
    while (!fresh.current().empty()) {
      fresh.Advance();
    }
  }
  if (newReader.failed()) {
    report("Не читается журнал операций " + comparison.newJournal);
  }
  return findings;
}
