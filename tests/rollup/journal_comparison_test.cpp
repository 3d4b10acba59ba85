// The comparison of two journals read from their files: journals of many
// blocks, with operations before the roll-up date and records marked deleted
// between the later ones, compare equal when their later operations are the
// same, and each operation missing, changed or added is named once, also
// where it lies at the edge of a block of the reads.
#include "rollup/journal_comparison.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "xbase/dbf_file.h"

namespace {

const CDate kRollUp(1999, 1, 1);
const CDate kBalanceDate(1998, 12, 31);

// The operations written: `number` from 1, later ones dated from the
// roll-up date on.
struct Operation {
  int number = 0;
  bool later = true;
  bool deleted = false;
  std::string text = "operation";
};

// Enough operations that the records fill several blocks of the reads.
std::vector<Operation> ExistingJournal() {
  std::vector<Operation> operations;
  for (int n = 1; n <= 9000; ++n) {
    Operation operation;
    operation.number = n;
    operation.later = n % 3 != 0;
    operation.deleted = n % 11 == 0;
    operations.push_back(operation);
  }
  return operations;
}

// The later operations that stay live: the new journal as the roll-up
// writes it.
std::vector<Operation> LaterOf(const std::vector<Operation>& operations) {
  std::vector<Operation> later;
  for (const Operation& operation : operations) {
    if (operation.later && !operation.deleted) {
      later.push_back(operation);
    }
  }
  return later;
}

std::string DateOf(const Operation& operation) {
  const CDate date = operation.later ? kRollUp + operation.number % 200 : kBalanceDate - 1;
  return date.Format(CDate::DF_YYYYMMDD);
}

std::string Padded(std::string text, std::size_t width, bool right) {
  if (text.size() < width) {
    text.insert(right ? 0 : text.size(), width - text.size(), ' ');
  }
  return text;
}

void WriteJournal(const std::string& path, const std::vector<Operation>& operations) {
  xbase::DbfFile file;
  ASSERT_EQ(file.Create(path,
                        {{"OPDATE", 'D', 8, 0},
                         {"OPSER", 'C', 2, 0},
                         {"OPNUM", 'N', 8, 0},
                         {"OPLINE", 'N', 3, 0},
                         {"OPTEXT", 'C', 80, 0}},
                        false),
            xbase::OpenStatus::kOpened);
  for (const Operation& operation : operations) {
    const std::string record = std::string(operation.deleted ? "*" : " ") + DateOf(operation) +
                               "A " + Padded(std::to_string(operation.number), 8, true) + "  1" +
                               Padded(operation.text, 80, false);
    ASSERT_EQ(record.size(), file.record_length());
    ASSERT_TRUE(file.AppendRecord(record));
  }
  ASSERT_TRUE(file.Close());
}

struct JournalCase {
  const char* name;
  // Makes the new journal from the later operations of the existing one.
  std::function<void(std::vector<Operation>&)> alter;
  std::vector<std::string> listed;
};

void PrintTo(const JournalCase& c, std::ostream* os) {
  *os << c.name;
}

class JournalComparisonTest : public ::testing::TestWithParam<JournalCase> {};

TEST_P(JournalComparisonTest, NamesEachDifferenceOnce) {
  zeb_test::TempDir dir("journal-comparison");
  const std::vector<Operation> existing = ExistingJournal();
  std::vector<Operation> fresh = LaterOf(existing);
  const std::size_t later = fresh.size();
  GetParam().alter(fresh);
  WriteJournal(dir.Path("OLD.DBF"), existing);
  WriteJournal(dir.Path("NEW.DBF"), fresh);
  const JournalFindings findings = CompareJournals(
      {dir.Path("OLD.DBF"), dir.Path("NEW.DBF"), kRollUp, kBalanceDate, "OPENING", true, 5});
  EXPECT_EQ(findings.listed, GetParam().listed);
  EXPECT_EQ(findings.differences, static_cast<int64_t>(GetParam().listed.size()));
  EXPECT_EQ(findings.laterCompared, static_cast<int64_t>(later));
  EXPECT_EQ(findings.olderInExisting, 2728);  // every third of 9000, less the deleted ones
}

// The position in the new journal of the operation numbered `number`.
std::size_t At(const std::vector<Operation>& operations, int number) {
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (operations[i].number == number) {
      return i;
    }
  }
  ADD_FAILURE() << number;
  return 0;
}

// Reads of 256 KiB take 2570 records of 102 bytes: operation 2570 ends the
// first block of the existing journal, operation 4240 (the 2570th later
// one that stays) the first block of the new one.
constexpr int kEndOfAnOldBlock = 2570;
constexpr int kEndOfANewBlock = 4240;

void Change(std::vector<Operation>& fresh, int number) {
  fresh[At(fresh, number)].text = "changed";
}

void Remove(std::vector<Operation>& fresh, int number) {
  fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(At(fresh, number)));
}

// Puts `operation` after the one numbered `number`.
void InsertAfter(std::vector<Operation>& fresh, int number, const Operation& operation) {
  fresh.insert(fresh.begin() + static_cast<std::ptrdiff_t>(At(fresh, number)) + 1, operation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalComparisonTest,
    testing::Values(
        JournalCase{"Same", [](std::vector<Operation>&) {}, {}},
        JournalCase{"MissingAtTheEndOfANewBlock",
                    [](std::vector<Operation>& fresh) { Remove(fresh, kEndOfANewBlock); },
                    {"В новой базе нет операции от 10.02.1999 серии A № 4240 строка 1"}},
        JournalCase{"ChangedAtTheEndOfANewBlock",
                    [](std::vector<Operation>& fresh) { Change(fresh, kEndOfANewBlock); },
                    {"В новой базе изменена операция от 10.02.1999 серии A № 4240 строка 1"}},
        JournalCase{"MissingAtTheEndOfAnOldBlock",
                    [](std::vector<Operation>& fresh) { Remove(fresh, kEndOfAnOldBlock); },
                    {"В новой базе нет операции от 20.06.1999 серии A № 2570 строка 1"}},
        JournalCase{"ChangedAtTheEndOfAnOldBlock",
                    [](std::vector<Operation>& fresh) { Change(fresh, kEndOfAnOldBlock); },
                    {"В новой базе изменена операция от 20.06.1999 серии A № 2570 строка 1"}},
        JournalCase{"AddedAtTheEndOfAnOldBlock",
                    [](std::vector<Operation>& fresh) {
                      Operation added;
                      added.number = 99999;
                      InsertAfter(fresh, kEndOfAnOldBlock, added);
                    },
                    {"В новой базе лишняя операция от 19.07.1999 серии A № 99999 строка 1"}},
        JournalCase{"OlderOperationLeft",
                    [](std::vector<Operation>& fresh) {
                      Operation older;
                      older.number = 3;
                      older.later = false;
                      InsertAfter(fresh, kEndOfANewBlock, older);
                    },
                    {"В новой базе осталась операция до даты свертки от 30.12.1998 серии A № 3 "
                     "строка 1"}},
        JournalCase{"SeveralInOrder",
                    [](std::vector<Operation>& fresh) {
                      Change(fresh, 8000);
                      Remove(fresh, kEndOfANewBlock);
                      Remove(fresh, 2);
                    },
                    {"В новой базе нет операции от 03.01.1999 серии A № 2 строка 1",
                     "В новой базе нет операции от 10.02.1999 серии A № 4240 строка 1",
                     "В новой базе изменена операция от 01.01.1999 серии A № 8000 строка 1"}}),
    [](const testing::TestParamInfo<JournalCase>& info) { return info.param.name; });

}  // namespace
