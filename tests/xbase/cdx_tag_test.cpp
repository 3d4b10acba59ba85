// The tag B-tree on its own: adding and removing entries through splits and
// collapses, unique refusal, the cursor's answers at the edges, and a
// cursor that keeps its place while the tag changes and after its pages
// were dropped.
#include "xbase/cdx_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cdx_test_support.h"
#include "xbase/cdx_page_codec.h"
#include "xbase/file.h"
#include "xbase/page_cache.h"
#include "xbase_test_util.h"

namespace {

using cdx_test::Entry;
using xbase::CdxChangeResult;
using xbase::CdxSeekResult;
using xbase::CdxTag;

constexpr uint32_t kHeader = xbase::kCdxHeaderSize;

// A file with one empty tag of keys of `key_length` bytes.
class TagTest : public ::testing::Test {
 protected:
  void MakeTag(int key_length, bool unique = false, bool descending = false) {
    xbase::File file;
    ASSERT_EQ(file.Create(dir_.Path("T.cdx"), xbase::ShareMode::kExclusive),
              xbase::OpenStatus::kOpened);
    std::string error;
    cache_.AttachNew(std::move(file), &error);
    cache_.AllocateRun(2);
    uint32_t root = 0;
    ASSERT_NE(cache_.NewNode(kHeader, {key_length, ' '}, xbase::kCdxNodeRoot | xbase::kCdxNodeLeaf,
                             &root, &error),
              nullptr);
    xbase::CdxHeader header;
    header.root = root;
    header.key_length = static_cast<uint16_t>(key_length);
    header.options |= unique ? xbase::kCdxOptionUnique : 0;
    header.descending = descending;
    header.key_expression = "NAME";
    cache_.PutHeader(kHeader, header);
    cache_.directory().root = root;
    tag_ = std::make_unique<CdxTag>(&cache_, "T", kHeader, xbase::CdxKeyFormat{key_length, ' '});
    ASSERT_TRUE(tag_->Load()) << tag_->error();
  }

  static std::vector<uint8_t> Key(const std::string& text, int length) {
    std::vector<uint8_t> key(length, ' ');
    std::copy_n(text.begin(), std::min<size_t>(text.size(), length), key.begin());
    return key;
  }

  std::vector<uint8_t> Key(const std::string& text) const { return Key(text, tag_->key_length()); }

  CdxChangeResult Add(const std::string& text, uint32_t record) {
    return tag_->Add(Key(text).data(), record);
  }
  CdxChangeResult Remove(const std::string& text, uint32_t record) {
    return tag_->Remove(Key(text).data(), record);
  }

  xbase_test::TempDir dir_;
  xbase::PageCache cache_;
  std::unique_ptr<CdxTag> tag_;
};

TEST_F(TagTest, ThousandsOfRandomChangesKeepTheTreeInOrderThroughSplitsAndCollapses) {
  MakeTag(12);
  std::mt19937 random(5);
  std::vector<Entry> model;
  auto check = [&] {
    std::vector<Entry> sorted = model;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(cdx_test::Walk(tag_.get()), sorted);
    std::vector<Entry> reversed(sorted.rbegin(), sorted.rend());
    ASSERT_EQ(cdx_test::Walk(tag_.get(), true), reversed);
  };
  for (int round = 0; round < 3; ++round) {
    // Grow to a few thousand entries (a tree of three levels) ...
    for (int i = 0; i < 4000; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "K%05u", static_cast<unsigned>(random() % 3000));
      const uint32_t record = 1 + static_cast<uint32_t>(random() % 100000);
      const Entry e{record, Key(text)};
      const bool present = std::find(model.begin(), model.end(), e) != model.end();
      ASSERT_EQ(tag_->Add(e.key.data(), record),
                present ? CdxChangeResult::kDuplicate : CdxChangeResult::kDone)
          << tag_->error();
      if (!present)
        model.push_back(e);
    }
    ASSERT_NO_FATAL_FAILURE(check());
    // ... then shrink to nothing, in random order, checking on the way.
    std::shuffle(model.begin(), model.end(), random);
    while (!model.empty()) {
      const Entry e = model.back();
      model.pop_back();
      ASSERT_EQ(tag_->Remove(e.key.data(), e.record), CdxChangeResult::kDone) << tag_->error();
      ASSERT_EQ(tag_->Remove(e.key.data(), e.record), CdxChangeResult::kNotFound);
      if (model.size() % 997 == 0) {
        ASSERT_NO_FATAL_FAILURE(check());
      }
    }
    ASSERT_TRUE(tag_->Top());
    EXPECT_TRUE(tag_->eof());
  }
  // Emptied, the tree is a single empty root leaf again; the pages it used
  // went to the free list and are written out with the rest.
  std::string error;
  ASSERT_TRUE(cache_.WriteBack(&error)) << error;
  EXPECT_NE(cache_.directory().free_list, 0u);
}

TEST_F(TagTest, UniqueTagRefusesASecondEqualKey) {
  MakeTag(8, true);
  EXPECT_TRUE(tag_->unique());
  EXPECT_EQ(Add("B", 2), CdxChangeResult::kDone);
  EXPECT_EQ(Add("B", 1), CdxChangeResult::kDuplicate);
  EXPECT_EQ(Add("B", 3), CdxChangeResult::kDuplicate);
  EXPECT_EQ(Add("A", 3), CdxChangeResult::kDone);
  EXPECT_EQ(Add("C", 1), CdxChangeResult::kDone);
  EXPECT_EQ(cdx_test::Walk(tag_.get()),
            (std::vector<Entry>{{3, Key("A")}, {2, Key("B")}, {1, Key("C")}}));
  // Once its key is gone, another record may take it.
  EXPECT_EQ(Remove("B", 2), CdxChangeResult::kDone);
  EXPECT_EQ(Add("B", 9), CdxChangeResult::kDone);
}

TEST_F(TagTest, EqualKeysSortByRecordNumberAndAnEntryGoesInOnce) {
  MakeTag(4);
  for (uint32_t record : {5u, 1u, 9u, 3u})
    ASSERT_EQ(Add("D", record), CdxChangeResult::kDone);
  EXPECT_EQ(Add("D", 9), CdxChangeResult::kDuplicate);
  EXPECT_EQ(Remove("D", 4), CdxChangeResult::kNotFound);
  EXPECT_EQ(Remove("E", 5), CdxChangeResult::kNotFound);
  const std::vector<Entry> expected = {{1, Key("D")}, {3, Key("D")}, {5, Key("D")}, {9, Key("D")}};
  EXPECT_EQ(cdx_test::Walk(tag_.get()), expected);
}

TEST_F(TagTest, CursorAnswersAtTheEdges) {
  MakeTag(4);
  // An empty tag: every placing is past the end.
  int64_t moved = 7;
  ASSERT_TRUE(tag_->Top());
  EXPECT_TRUE(tag_->eof());
  EXPECT_EQ(tag_->current_record(), -1);
  ASSERT_TRUE(tag_->Skip(-1, &moved));
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(tag_->Seek(Key("A").data(), 4), CdxSeekResult::kAfter);
  EXPECT_EQ(tag_->current_record(), -1);
  double position = -1;
  ASSERT_TRUE(tag_->Position(&position));
  EXPECT_EQ(position, 1.0);

  for (const auto& [text, record] :
       std::vector<std::pair<std::string, uint32_t>>{{"AB", 1}, {"AC", 2}, {"B", 3}, {"BA", 4}}) {
    ASSERT_EQ(Add(text, record), CdxChangeResult::kDone);
  }
  struct SeekCase {
    std::string key;
    int length;
    CdxSeekResult result;
    int64_t record;
  };
  const SeekCase seeks[] = {
      {"A", 1, CdxSeekResult::kFound, 1},  {"AC", 2, CdxSeekResult::kFound, 2},
      {"AD", 2, CdxSeekResult::kAfter, 3}, {"B", 4, CdxSeekResult::kFound, 3},
      {"B", 1, CdxSeekResult::kFound, 3},  {"BB", 2, CdxSeekResult::kAfter, -1},
      {"", 0, CdxSeekResult::kFound, 1},   {"0", 1, CdxSeekResult::kAfter, 1},
  };
  for (const SeekCase& c : seeks) {
    EXPECT_EQ(tag_->Seek(Key(c.key).data(), c.length), c.result) << c.key << "/" << c.length;
    EXPECT_EQ(tag_->current_record(), c.record) << c.key << "/" << c.length;
  }
  // Past the end, a step back lands on the last entry.
  ASSERT_EQ(tag_->Seek(Key("Z").data(), 1), CdxSeekResult::kAfter);
  ASSERT_TRUE(tag_->Skip(-2, &moved));
  EXPECT_EQ(moved, -2);
  EXPECT_EQ(tag_->current_record(), 3);
  ASSERT_TRUE(tag_->Skip(10, &moved));
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(tag_->current_record(), 4);
  // Go to an entry, or to the one after it.
  EXPECT_EQ(tag_->Go(Key("B").data(), 3), CdxSeekResult::kFound);
  EXPECT_EQ(tag_->Go(Key("B").data(), 4), CdxSeekResult::kAfter);
  EXPECT_EQ(tag_->current_record(), 4);
  EXPECT_EQ(tag_->Go(Key("BA").data(), 5), CdxSeekResult::kAfter);
  EXPECT_TRUE(tag_->eof());
}

TEST_F(TagTest, CursorKeepsItsPlaceWhileTheTagChanges) {
  MakeTag(6);
  for (uint32_t r = 1; r <= 2000; ++r) {
    char text[16];
    std::snprintf(text, sizeof text, "%05u", r * 2);
    ASSERT_EQ(Add(text, r), CdxChangeResult::kDone);
  }
  ASSERT_EQ(tag_->Seek(Key("02000").data(), 5), CdxSeekResult::kFound);
  ASSERT_EQ(tag_->current_record(), 1000);
  // Entries around it come and go; the next step goes from where it stood.
  for (uint32_t r = 1; r <= 900; ++r) {
    char text[16];
    std::snprintf(text, sizeof text, "%05u", r * 2);
    ASSERT_EQ(Remove(text, r), CdxChangeResult::kDone);
  }
  ASSERT_EQ(Add("02001", 5000), CdxChangeResult::kDone);
  int64_t moved = 0;
  ASSERT_TRUE(tag_->Skip(1, &moved));
  EXPECT_EQ(tag_->current_record(), 5000);
  // After its cached pages are dropped (another program changed the file),
  // it finds its entry again.
  std::string error;
  ASSERT_TRUE(cache_.WriteBack(&error));
  ASSERT_TRUE(cache_.DropAll(&error)) << error;
  ASSERT_TRUE(tag_->Load());
  ASSERT_TRUE(tag_->Skip(1, &moved));
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(tag_->current_record(), 1001);
  ASSERT_TRUE(tag_->Skip(-2, &moved));
  EXPECT_EQ(tag_->current_record(), 1000);
}

// A step within a leaf uses the leaf the cursor holds; it must see every
// change of the tag and every node the cache let go, dropped or put back
// since. Random steps both ways, interleaved with additions and removals
// (never of the current entry), undone changes, bounds that let every node
// go and dropped pages, each followed against a model of the tag.
TEST_F(TagTest, StepsWithinALeafFollowEveryChangeOfTheCache) {
  MakeTag(10);
  std::mt19937 random(17);
  std::set<Entry> model;
  auto random_entry = [&] {
    char text[16];
    std::snprintf(text, sizeof text, "K%04u", static_cast<unsigned>(random() % 5000));
    return Entry{1 + static_cast<uint32_t>(random() % 50), Key(text)};
  };
  for (int i = 0; i < 3000; ++i) {
    const Entry e = random_entry();
    if (model.insert(e).second) {
      ASSERT_EQ(tag_->Add(e.key.data(), e.record), CdxChangeResult::kDone) << tag_->error();
    }
  }
  ASSERT_TRUE(tag_->Top());
  auto current = model.begin();
  std::string error;
  for (int step = 0; step < 20000; ++step) {
    const unsigned what = random() % 100;
    if (what < 60) {
      const bool forward = random() % 3 != 0;
      int64_t moved = 0;
      ASSERT_TRUE(tag_->Skip(forward ? 1 : -1, &moved)) << tag_->error();
      const bool can = forward ? std::next(current) != model.end() : current != model.begin();
      ASSERT_EQ(moved, can ? (forward ? 1 : -1) : 0) << "step " << step;
      if (can)
        current = forward ? std::next(current) : std::prev(current);
    } else if (what < 75) {
      const Entry e = random_entry();
      if (model.insert(e).second) {
        ASSERT_EQ(tag_->Add(e.key.data(), e.record), CdxChangeResult::kDone) << tag_->error();
      }
    } else if (what < 90) {
      auto victim = model.lower_bound(random_entry());
      if (victim != model.end() && victim != current) {
        ASSERT_EQ(tag_->Remove(victim->key.data(), victim->record), CdxChangeResult::kDone);
        model.erase(victim);
      }
    } else if (what < 94) {
      // A change begun and undone puts the nodes it touched back.
      cache_.BeginChange();
      cache_.Preserve(cache_.directory().root);
      cache_.RollbackChange();
    } else if (what < 98) {
      cache_.SetMemoryLimit(random() % 2 == 0 ? 0 : SIZE_MAX);
      cache_.Trim();
    } else {
      ASSERT_TRUE(cache_.WriteBack(&error)) << error;
      ASSERT_TRUE(cache_.DropAll(&error)) << error;
      ASSERT_TRUE(tag_->Load()) << tag_->error();
    }
    ASSERT_FALSE(tag_->eof());
    ASSERT_EQ(tag_->current_record(), current->record) << "step " << step;
    ASSERT_EQ(Entry({current->record,
                     std::vector<uint8_t>(tag_->current_key(), tag_->current_key() + 10)}),
              *current)
        << "step " << step;
  }
  const std::vector<Entry> all(model.begin(), model.end());
  EXPECT_EQ(cdx_test::Walk(tag_.get()), all);
}

// A skip of many entries lands where as many single steps land, across
// leaves and levels, in either direction, also when the cache lets every
// node go between steps.
TEST_F(TagTest, SkipsOfManyEntriesLandWhereSingleStepsDo) {
  for (const bool descending : {false, true}) {
    for (const size_t memory : {SIZE_MAX, size_t{0}}) {
      SCOPED_TRACE(std::string(descending ? "descending" : "ascending") +
                   (memory == 0 ? ", nodes let go" : ""));
      tag_.reset();
      cache_.Detach();  // the file of the round before
      MakeTag(10, false, descending);
      std::mt19937 random(23);
      for (uint32_t record = 1; record <= 3000; ++record) {
        char text[16];
        std::snprintf(text, sizeof text, "K%03u", static_cast<unsigned>(random() % 700));
        ASSERT_EQ(Add(text, record), CdxChangeResult::kDone) << tag_->error();
      }
      size_t levels = 0;
      ASSERT_TRUE(tag_->Height(&levels));
      ASSERT_GE(levels, 3u);
      const std::vector<Entry> order = cdx_test::Walk(tag_.get());
      ASSERT_EQ(order.size(), 3000u);
      cache_.SetMemoryLimit(memory);
      const int64_t last = static_cast<int64_t>(order.size()) - 1;
      for (const int64_t start : {int64_t{0}, int64_t{1}, int64_t{777}, last - 1, last}) {
        for (const int64_t n : {2, 3, 40, 41, 150, 2999, 5000, -2, -40, -150, -5000}) {
          SCOPED_TRACE("from " + std::to_string(start) + " by " + std::to_string(n));
          ASSERT_TRUE(tag_->Top());
          for (int64_t i = 0; i < start; ++i) {
            int64_t one = 0;
            ASSERT_TRUE(tag_->Skip(1, &one));
          }
          const int64_t lands = std::clamp<int64_t>(start + n, 0, last);
          int64_t moved = 0;
          ASSERT_TRUE(tag_->Skip(n, &moved)) << tag_->error();
          EXPECT_EQ(moved, lands - start);
          ASSERT_FALSE(tag_->eof());
          EXPECT_EQ(tag_->current_record(), order[static_cast<size_t>(lands)].record);
          EXPECT_TRUE(std::equal(order[static_cast<size_t>(lands)].key.begin(),
                                 order[static_cast<size_t>(lands)].key.end(), tag_->current_key()));
        }
      }
      cache_.SetMemoryLimit(SIZE_MAX);
    }
  }
}

TEST_F(TagTest, DescendingTagIsWalkedFromTheGreatestKey) {
  MakeTag(2, false, true);
  for (const auto& [text, record] :
       std::vector<std::pair<std::string, uint32_t>>{{"A", 1}, {"C", 2}, {"B", 3}, {"B", 4}}) {
    ASSERT_EQ(Add(text, record), CdxChangeResult::kDone);
  }
  const std::vector<Entry> expected = {{2, Key("C")}, {4, Key("B")}, {3, Key("B")}, {1, Key("A")}};
  EXPECT_EQ(cdx_test::Walk(tag_.get()), expected);
  // A seek stands on the first entry not above the key, in tag order.
  EXPECT_EQ(tag_->Seek(Key("B").data(), 1), CdxSeekResult::kFound);
  EXPECT_EQ(tag_->current_record(), 4);
  EXPECT_EQ(tag_->Seek(Key("BB").data(), 2), CdxSeekResult::kAfter);
  EXPECT_EQ(tag_->current_record(), 4);
  EXPECT_EQ(tag_->Seek(Key("0").data(), 1), CdxSeekResult::kAfter);
  EXPECT_EQ(tag_->current_record(), -1);
  EXPECT_EQ(tag_->Go(Key("B").data(), 3), CdxSeekResult::kFound);
  EXPECT_EQ(tag_->current_record(), 3);
}

// The read-ahead hint names the record a walk reaches `ahead` steps on, in
// either direction, and nothing off the tag or before the cursor is placed.
void ExpectRecordAheadFollowsTheWalk(CdxTag* tag, const std::vector<uint8_t>& behindAll) {
  EXPECT_EQ(tag->RecordAhead(1), 0u);  // not placed yet
  const std::vector<Entry> order = cdx_test::Walk(tag);
  ASSERT_EQ(order.size(), 6u);
  ASSERT_TRUE(tag->Top());
  int64_t moved = 0;
  ASSERT_TRUE(tag->Skip(2, &moved));
  for (int ahead = -3; ahead <= 4; ++ahead) {
    const int at = 2 + ahead;
    const uint32_t expected = at >= 0 && at < 6 ? order[static_cast<size_t>(at)].record : 0;
    EXPECT_EQ(tag->RecordAhead(ahead), expected) << "ahead " << ahead;
  }
  ASSERT_TRUE(tag->Bottom());
  EXPECT_EQ(tag->RecordAhead(1), 0u);
  EXPECT_EQ(tag->RecordAhead(-1), order[4].record);
  ASSERT_EQ(tag->Seek(behindAll.data(), 1), CdxSeekResult::kAfter);
  ASSERT_TRUE(tag->eof());
  EXPECT_EQ(tag->RecordAhead(-1), 0u);  // past the end
}

TEST_F(TagTest, RecordAheadFollowsTheWalkOfAnAscendingTag) {
  MakeTag(4);
  for (uint32_t record = 1; record <= 6; ++record)
    ASSERT_EQ(Add(std::string(1, static_cast<char>('A' + record % 4)), record),
              CdxChangeResult::kDone);
  ExpectRecordAheadFollowsTheWalk(tag_.get(), Key("Z"));
}

TEST_F(TagTest, RecordAheadFollowsTheWalkOfADescendingTag) {
  MakeTag(4, false, true);
  for (uint32_t record = 1; record <= 6; ++record)
    ASSERT_EQ(Add(std::string(1, static_cast<char>('A' + record % 4)), record),
              CdxChangeResult::kDone);
  ExpectRecordAheadFollowsTheWalk(tag_.get(), Key("0"));
}

}  // namespace
