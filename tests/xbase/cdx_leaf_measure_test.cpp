// A leaf's byte count kept over single insertions and removals equals the
// count over every entry, whatever the keys share, whatever fill they end
// in and whichever record numbers widen or narrow the packed entries.
#include "xbase/cdx_leaf_measure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using xbase::CdxKeyFormat;
using xbase::CdxLeafMeasure;
using xbase::CdxNode;

struct Case {
  int key_length;
  uint8_t fill;
};

class LeafMeasureTest : public ::testing::TestWithParam<Case> {};

// Keys of a few letters, some sharing long prefixes and some ending in
// the fill, so that every pair of neighbours shares a different amount.
std::vector<uint8_t> RandomKey(std::mt19937& random, const CdxKeyFormat& format) {
  std::vector<uint8_t> key(format.key_length, format.fill);
  const int used = static_cast<int>(random() % (format.key_length + 1));
  const int common = static_cast<int>(random() % (used + 1));
  for (int i = 0; i < used; ++i)
    key[i] = i < common ? 'A' : static_cast<uint8_t>('A' + random() % 3);
  return key;
}

// Mostly small record numbers, now and then one that needs a wider entry.
uint32_t RandomRecord(std::mt19937& random) {
  switch (random() % 8) {
    case 0:
      return static_cast<uint32_t>(random());
    case 1:
      return 1u << (random() % 31);
    default:
      return static_cast<uint32_t>(random() % 5000) + 1;
  }
}

TEST_P(LeafMeasureTest, KeptMeasureEqualsTheFullCount) {
  const CdxKeyFormat format{GetParam().key_length, GetParam().fill};
  std::mt19937 random(static_cast<uint32_t>(format.key_length * 31 + format.fill));
  CdxNode leaf;
  leaf.attributes = xbase::kCdxNodeLeaf;
  leaf.key_length = format.key_length;
  size_t kept_steps = 0;
  for (int step = 0; step < 4000; ++step) {
    const CdxLeafMeasure before = leaf.measure;
    size_t bytes = 0;
    const bool grow = leaf.count() == 0 || random() % 5 < (leaf.count() < 60 ? 3u : 2u);
    if (grow) {
      const size_t at = random() % (leaf.count() + 1);
      const std::vector<uint8_t> key = RandomKey(random, format);
      leaf.Insert(at, key.data(), RandomRecord(random));
      bytes = xbase::LeafBytesAfterInsert(&leaf, at, before, format);
    } else {
      const size_t at = random() % leaf.count();
      const std::vector<uint8_t> key(leaf.key(at), leaf.key(at) + format.key_length);
      const uint32_t record = leaf.records[at];
      leaf.Erase(at);
      bytes = xbase::LeafBytesAfterErase(&leaf, at, key.data(), record, before, format);
    }
    ASSERT_EQ(bytes, xbase::CdxLeafBytes(leaf, format)) << "step " << step;
    ASSERT_TRUE(leaf.measure.known);
    kept_steps += before.known ? 1 : 0;
    if (step % 97 == 0) {
      // A change by other means forgets the measure.
      const std::vector<uint8_t> key = RandomKey(random, format);
      if (leaf.count() > 0) {
        leaf.SetEntry(0, key.data(), leaf.records[0]);
        EXPECT_FALSE(leaf.measure.known);
      }
    }
  }
  EXPECT_GT(kept_steps, 3000u);  // most steps went from a kept measure
}

INSTANTIATE_TEST_SUITE_P(KeyLengthsAndFills, LeafMeasureTest,
                         ::testing::Values(Case{4, ' '}, Case{8, 0}, Case{30, ' '}, Case{150, ' '},
                                           Case{240, 0}));

}  // namespace
