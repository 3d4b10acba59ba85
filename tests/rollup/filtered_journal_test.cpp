// The journal carried over filtered gives the new base that copying it
// whole, deleting the old operations with their documents and packing give:
// on generated bases of several seeds (by operations and by totals, with
// removed operations), each rolled up both ways, every record of every
// table and every tag's keys are the same (list_base.py: python3-dbfread
// and Perl XBase), and the files of the three tables that travel with the
// journal are the same byte for byte (the journal's data file apart from
// the creation stamps of the opening balances, which the listing covers).
// A crafted base adds what the generator does not make: a document that two
// operations name, and constants and document records marked deleted before
// the roll-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/base_globals.h"
#include "model/constant_record.h"
#include "model/document_record.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "recording_job_ui.h"
#include "rollup/close_information_base.h"
#include "rollup/operation_numbering.h"
#include "rollup/run_rollup.h"
#include "runtime/date.h"
#include "runtime/text_format.h"
#include "support/run_command.h"
#include "support/source_paths.h"
#include "support/temp_dir.h"
#include "test_base.h"
#include "xbase/file_names.h"

namespace fs = std::filesystem;

namespace {

struct FilterCase {
  unsigned seed;
  int operations;
  const char* date;
  bool byTotals;
  const char* removedBefore;  // empty: the whole journal
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string FileOf(const std::string& dir, const std::string& name) {
  return xbase::ResolvePathIgnoringCase(dir + "/" + name);
}

// Rolls the base in `from` up into `to` at `date`, the journal filtered or
// whole; the progress lines of the deletion step in `deleting`. False with
// the last message in `failure` when the job stopped.
bool RollUpOneRoad(const std::string& from, const std::string& to, const char* date, bool byTotals,
                   bool filtered, std::vector<std::string>* deleting, std::string* failure) {
  CDate::SetBaseYear(1980);
  CDate::SetCenturyWindow(40);
  // Each run numbers its opening balances as a fresh program run does.
  TheOperationNumberCache() = {};
  WrapJob wrap;
  wrap.params.WrapDate = date;
  wrap.params.DenSch = "00";
  wrap.params.DenSchDelta = "91";
  wrap.params.DenRate = "1000";
  wrap.params.DenPrice = "2, 3";
  wrap.ByTotals = byTotals;
  wrap.FilterJournal = filtered;
  RecordingJobUi ui;
  ui.answers = {MessageAnswer::MA_YES, MessageAnswer::MA_YES};
  TestOpener opener;
  const bool done = RunRollUp(ui, wrap, opener, from + "/", to + "/");
  CloseInformationBase();
  *failure = ui.boxes.empty() ? std::string() : ui.boxes.back().text;
  deleting->clear();
  for (const std::string& line : ui.progress) {
    if (line.rfind("Удаление операций до даты свертки: ", 0) == 0) {
      deleting->push_back(line);
    }
  }
  return done && wrap.LaterOperations;
}

// Rolls the closed base in `root`/old up at `date` by both roads (into
// `root`/filtered, and from a copy into `root`/whole): the deletion steps
// shown and the constants' and documents' files must be the same.
void ExpectBothRoadsCarryTheSameDocuments(const std::string& root, const char* date) {
  const std::string from = root + "/old";
  fs::copy(from, root + "/whole-old", fs::copy_options::recursive);
  std::vector<std::string> filteredSteps;
  std::vector<std::string> wholeSteps;
  std::string failure;
  ASSERT_TRUE(RollUpOneRoad(from, root + "/filtered", date, false, true, &filteredSteps, &failure))
      << failure;
  ASSERT_TRUE(RollUpOneRoad(root + "/whole-old", root + "/whole", date, false, false, &wholeSteps,
                            &failure))
      << failure;
  EXPECT_EQ(filteredSteps, wholeSteps);
  for (const char* name : {"ZEBCONS.DBF", "ZEBCONS.CDX", "ZEBDOC.DBF", "ZEBDOC.CDX"}) {
    const std::string filtered = ReadAll(FileOf(root + "/filtered", name));
    EXPECT_FALSE(filtered.empty()) << name;
    EXPECT_TRUE(filtered == ReadAll(FileOf(root + "/whole", name))) << name << " differs";
  }
}

class FilteredJournalTest : public ::testing::TestWithParam<FilterCase> {
 protected:
  void RollUp(const std::string& from, const std::string& to, bool filtered,
              std::vector<std::string>* deleting) {
    const FilterCase& c = GetParam();
    std::string failure;
    ASSERT_TRUE(RollUpOneRoad(from, to, c.date, c.byTotals, filtered, deleting, &failure))
        << failure;
  }
};

TEST_P(FilteredJournalTest, GivesTheBaseOfCopyDeleteAndPack) {
  const FilterCase& c = GetParam();
  const zeb_test::TempDir dir("rollup-filtered-" + std::to_string(c.seed));
  std::vector<std::string> generate = {std::string(ZEB_BIN_DIR) + "/zebwrap-sample",
                                       "--dir",
                                       dir.Path("a"),
                                       "--operations",
                                       std::to_string(c.operations),
                                       "--seed",
                                       std::to_string(c.seed)};
  if (c.removedBefore[0] != '\0') {
    generate.insert(generate.end(), {"--removed-before", c.removedBefore});
  }
  const zeb_test::CommandResult made = zeb_test::RunCommand(generate);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  fs::copy(dir.Path("a"), dir.Path("b"), fs::copy_options::recursive);

  std::vector<std::string> filteredSteps;
  std::vector<std::string> wholeSteps;
  RollUp(dir.Path("a"), dir.Path("a-new"), /*filtered=*/true, &filteredSteps);
  RollUp(dir.Path("b"), dir.Path("b-new"), /*filtered=*/false, &wholeSteps);
  // The deletion step counts the operations that went on both roads.
  EXPECT_EQ(filteredSteps, wholeSteps);
  EXPECT_FALSE(wholeSteps.empty());

  const std::string listing = dir.Path("whole.listing");
  const zeb_test::CommandResult listed =
      zeb_test::RunCommand({"/usr/bin/python3", zeb_test::SourcePath("tests/rollup/list_base.py"),
                            dir.Path("b-new"), listing});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const zeb_test::CommandResult compared =
      zeb_test::RunCommand({"/usr/bin/python3", zeb_test::SourcePath("tests/rollup/list_base.py"),
                            "--compare", listing, dir.Path("a-new")});
  EXPECT_EQ(compared.exit_code, 0) << compared.out << compared.err;

  for (const char* name :
       {"ZEBOPER.CDX", "ZEBCONS.DBF", "ZEBCONS.CDX", "ZEBDOC.DBF", "ZEBDOC.CDX"}) {
    const std::string filtered = ReadAll(FileOf(dir.Path("a-new"), name));
    EXPECT_FALSE(filtered.empty()) << name;
    EXPECT_TRUE(filtered == ReadAll(FileOf(dir.Path("b-new"), name))) << name << " differs";
  }
  // The journal's data file: the same length and the same header.
  const std::string filtered = ReadAll(FileOf(dir.Path("a-new"), "ZEBOPER.DBF"));
  const std::string whole = ReadAll(FileOf(dir.Path("b-new"), "ZEBOPER.DBF"));
  EXPECT_EQ(filtered.size(), whole.size());
  EXPECT_EQ(filtered.substr(0, 32), whole.substr(0, 32));
}

INSTANTIATE_TEST_SUITE_P(GeneratedBases, FilteredJournalTest,
                         ::testing::Values(FilterCase{41, 3000, "01.07.1999", false, ""},
                                           FilterCase{42, 2500, "15.02.1999", false, ""},
                                           FilterCase{43, 3000, "01.10.1998", true, ""},
                                           FilterCase{44, 3000, "01.04.1999", false, "01.01.1999"}),
                         [](const ::testing::TestParamInfo<FilterCase>& info) {
                           return "seed" + std::to_string(info.param.seed);
                         });

TEST(FilteredDocuments, SharedAndOverlappingCodesGiveTheBaseOfCopyDeleteAndPack) {
  TestBase base("filtered-documents");
  for (const char* account : {"00", "91", "60", "51"}) {
    base.Add(Account(account));
  }
  const CDate before(1999, 2, 10);
  const CDate after(1999, 8, 1);
  // "   10000001" twice, "   1000000" (a number shorter than its field)
  // once, "   10000002" after the roll-up date.
  base.Add(Entry(before, "60", "51", 1).Document("   10", "000001"));
  base.Add(Entry(before + 1, "60", "51", 2).Document("   10", "000001"));
  base.Add(Entry(before + 2, "60", "51", 3).Document("   10", "00000"));
  base.Add(Entry(before + 3, "51", "60", 4));
  base.Add(Entry(after, "60", "51", 5).Document("   10", "000002"));
  for (const char* code : {"   10000001", "   1000000", "   10000002", "   10000003"}) {
    for (const char* kind : {"Q", "E"}) {
      for (const char* which : {"a", "b", "c"}) {
        base.AddConstant('Q', kind + std::string(code), std::string(code) + kind + which);
      }
    }
    base.AddDocument('Q', code, std::string(code) + " header");
    base.AddDocument('Q', code, std::string(code) + " line");
  }
  base.AddConstant('C', "Q   10000001", "another type");
  base.AddDocument('R', "   10000001", "another kind of record");
  // Marked deleted before the roll-up: a pack drops them on both roads.
  for (const char* text : {"   10000003Qa", "   10000001Qb"}) {
    ConstantRecord constant(theDictionary.GetTable(kConstantsTable));
    bool deleted = false;
    for (bool found = constant.Goto(NC_FIRST, 1); found && !deleted;
         found = constant.Goto(NC_NEXT, 1)) {
      if (TrimText(constant.m_value) == TrimText(text)) {
        deleted = constant.Delete();
      }
    }
    ASSERT_TRUE(deleted) << text;
  }
  {
    DocumentRecord document(theDictionary.GetTable(kDocumentsTable));
    bool deleted = false;
    for (bool found = document.Goto(NC_FIRST, 1); found && !deleted;
         found = document.Goto(NC_NEXT, 1)) {
      if (TrimText(document.m_data) == "10000002 line") {
        deleted = document.Delete();
      }
    }
    ASSERT_TRUE(deleted);
  }
  base.Close();
  ASSERT_NO_FATAL_FAILURE(ExpectBothRoadsCarryTheSameDocuments(base.Root(), "01.04.1999"));
  // What stays, read back: one "Q" constant per operation went, every "E"
  // one of the codes that went, every document record of them.
  base.Open(base.Root() + "/filtered/");
  std::vector<std::string> constants = base.Constants();
  std::sort(constants.begin(), constants.end());
  std::vector<std::string> expected = {
      "C|Q   10000001|another type",  "Q|Q   1000000|   1000000Qb",
      "Q|Q   1000000|   1000000Qc",   "Q|Q   10000002|   10000002Qa",
      "Q|Q   10000002|   10000002Qb", "Q|Q   10000002|   10000002Qc",
      "Q|E   10000002|   10000002Ea", "Q|E   10000002|   10000002Eb",
      "Q|E   10000002|   10000002Ec", "Q|Q   10000003|   10000003Qb",
      "Q|Q   10000003|   10000003Qc", "Q|E   10000003|   10000003Ea",
      "Q|E   10000003|   10000003Eb", "Q|E   10000003|   10000003Ec"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(constants, expected);
  std::vector<std::string> documents = base.DocumentKeys();
  std::sort(documents.begin(), documents.end());
  EXPECT_EQ(documents, (std::vector<std::string>{"Q   10000002", "Q   10000003", "Q   10000003",
                                                 "R   10000001"}));
}

// The journal's records out of the order of its index 0, an operation that
// stays lying between two that go, and one marked deleted: the documents of
// the operations that went are found through the index, each of them once,
// whatever the order of the records.
TEST(FilteredDocuments, JournalOutOfIndexOrderMeetsTheDocumentsInIndexOrder) {
  TestBase base("filtered-index-order");
  for (const char* account : {"00", "91", "60", "51"}) {
    base.Add(Account(account));
  }
  const CDate before(1999, 2, 10);
  base.Add(Entry(before + 5, "60", "51", 1).Document("   10", "0000"));
  base.Add(Entry(CDate(1999, 8, 1), "51", "60", 2));
  base.Add(Entry(before, "60", "51", 3).Document("   10", "00001"));
  // Marked deleted before the roll-up: neither road meets it, its document
  // stays.
  base.Add(Entry(before - 3, "60", "51", 4).Document("   10", "00003"));
  for (const char* code : {"   100000", "   1000001", "   1000002", "   1000003"}) {
    base.AddConstant('Q', "Q" + std::string(code), std::string(code) + " value");
    base.AddDocument('Q', code, std::string(code) + " header");
  }
  {
    OperationRecord operation(theDictionary.GetTable(kOperationsTable));
    bool deleted = false;
    for (bool found = operation.Goto(NC_FIRST, 1); found && !deleted;
         found = operation.Goto(NC_NEXT, 1)) {
      if (operation.m_amount == 4) {
        deleted = operation.Delete();
      }
    }
    ASSERT_TRUE(deleted);
  }
  base.Close();
  ASSERT_NO_FATAL_FAILURE(ExpectBothRoadsCarryTheSameDocuments(base.Root(), "01.04.1999"));
  base.Open(base.Root() + "/filtered/");
  EXPECT_EQ(base.Constants(), (std::vector<std::string>{"Q|Q   1000002|   1000002 value",
                                                        "Q|Q   1000003|   1000003 value"}));
  EXPECT_EQ(base.DocumentKeys(), (std::vector<std::string>{"Q   1000002", "Q   1000003"}));
}

}  // namespace
