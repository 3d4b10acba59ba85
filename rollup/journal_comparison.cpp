#include "rollup/journal_comparison.h"

#include <functional>
#include <optional>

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

std::string_view Column(const std::string& record, const xbase::Column* column) {
  return std::string_view(record).substr(column->offset, column->length);
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// "от 05.03.1999 серии 5 № 12 строка 1"
std::string Describe(const std::string& record, const JournalColumns& columns) {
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

// The records of a journal file that are not marked deleted, in record order.
class JournalReader {
 public:
  bool Open(const std::string& path, std::string* why) {
    if (!stream_.Open(path) || !columns_.Find(stream_.file().columns())) {
      *why = "Не читается журнал операций " + path;
      return false;
    }
    return true;
  }
  // The next record; nullopt at the end. A read error ends the records and
  // is kept in failed().
  std::optional<std::string> Next() {
    while (const char* record = stream_.Next()) {
      if (record[0] != '*') {
        return std::string(record, stream_.record_length());
      }
    }
    return std::nullopt;
  }
  const JournalColumns& columns() const { return columns_; }
  bool failed() const { return stream_.failed(); }

 private:
  RecordStream stream_;
  JournalColumns columns_;
};

// The operations of a reader dated on or after the roll-up date, one ahead.
class LaterOperations {
 public:
  LaterOperations(JournalReader& reader, std::string date,
                  std::function<void(const std::string&)> older)
      : reader_(reader), date_(std::move(date)), older_(std::move(older)) {
    current_ = Fetch();
    next_ = Fetch();
  }
  const std::optional<std::string>& current() const { return current_; }
  const std::optional<std::string>& next() const { return next_; }
  void Advance() {
    current_ = std::move(next_);
    next_ = Fetch();
  }

 private:
  std::optional<std::string> Fetch() {
    while (auto record = reader_.Next()) {
      if (std::string(Column(*record, reader_.columns().date)) >= date_) {
        return record;
      }
      if (older_) {
        older_(*record);
      }
    }
    return std::nullopt;
  }

  JournalReader& reader_;
  std::string date_;
  std::function<void(const std::string&)> older_;
  std::optional<std::string> current_;
  std::optional<std::string> next_;
};

// Two operations are the same when every byte after the deleted mark is.
bool Same(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && a->compare(1, std::string::npos, *b, 1, std::string::npos) == 0;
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
  LaterOperations fresh(newReader, rollUpDate, [&](const std::string& record) {
    if (Column(record, columns.date) == balanceDate &&
        Column(record, columns.text).substr(0, openingText.size()) == openingText) {
      ++findings.opening;
    } else {
      report("В новой базе осталась операция до даты свертки " + Describe(record, columns));
    }
  });
  if (comparison.compareLater) {
    JournalReader oldReader;
    if (!oldReader.Open(comparison.oldJournal, &why)) {
      report(why);
      return findings;
    }
    LaterOperations old(oldReader, rollUpDate,
                        [&](const std::string&) { ++findings.olderInExisting; });
    while (old.current() || fresh.current()) {
      if (Same(old.current(), fresh.current())) {
        ++findings.laterCompared;
        old.Advance();
        fresh.Advance();
      } else if (old.current() && (!fresh.current() || Same(old.next(), fresh.current()))) {
        report("В новой базе нет операции " + Describe(*old.current(), oldReader.columns()));
        ++findings.laterCompared;
        old.Advance();
      } else if (fresh.current() && (!old.current() || Same(old.current(), fresh.next()))) {
        report("В новой базе лишняя операция " + Describe(*fresh.current(), columns));
        fresh.Advance();
      } else {
        report("В новой базе изменена операция " + Describe(*old.current(), oldReader.columns()));
        ++findings.laterCompared;
        old.Advance();
        fresh.Advance();
      }
    }
    if (oldReader.failed()) {
      report("Не читается журнал операций " + comparison.oldJournal);
    }
  } else {
    while (fresh.current()) {
      fresh.Advance();
    }
  }
  if (newReader.failed()) {
    report("Не читается журнал операций " + comparison.newJournal);
  }
  return findings;
}
