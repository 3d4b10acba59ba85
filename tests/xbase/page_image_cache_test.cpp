// The images of index pages kept under the decoded nodes: what is kept is
// found again byte for byte, a bound is kept with the pages in use kept
// first, dropped ranges are gone, and every cache counts towards the room
// they share.
#include "xbase/page_image_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using xbase::kCdxPageSize;
using xbase::PageImageCache;

const std::atomic<size_t> kRoom{size_t{1} << 30};  // no test here reaches it

std::vector<uint8_t> PageBytes(uint32_t seed) {
  std::vector<uint8_t> bytes(kCdxPageSize);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return bytes;
}

uint32_t Offset(uint32_t page) {
  return page * kCdxPageSize;
}

bool Holds(PageImageCache& cache, uint32_t page, uint32_t seed) {
  const uint8_t* image = cache.Find(Offset(page));
  return image != nullptr && std::vector<uint8_t>(image, image + kCdxPageSize) == PageBytes(seed);
}

TEST(PageImageCacheTest, KeepsTheLatestBytesOfEachPageUntilDropped) {
  PageImageCache cache(&kRoom, 0);
  for (uint32_t page = 2; page < 40; ++page)
    cache.Put(Offset(page), PageBytes(page).data());
  cache.Put(Offset(7), PageBytes(1000).data());  // written again
  EXPECT_TRUE(Holds(cache, 7, 1000));
  EXPECT_TRUE(Holds(cache, 39, 39));
  EXPECT_EQ(cache.Find(Offset(1)), nullptr);
  EXPECT_EQ(cache.Find(Offset(40)), nullptr);
  // A header's two pages, a single page, everything from an offset on.
  cache.Drop(Offset(10), Offset(12));
  cache.DropPage(Offset(20));
  cache.Drop(Offset(30), UINT64_MAX);
  for (uint32_t page = 2; page < 40; ++page) {
    const bool dropped = page == 10 || page == 11 || page == 20 || page >= 30;
    EXPECT_EQ(cache.Find(Offset(page)) == nullptr, dropped) << page;
    if (!dropped) {
      EXPECT_TRUE(Holds(cache, page, page == 7 ? 1000 : page)) << page;
    }
  }
  cache.Clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.Find(Offset(2)), nullptr);
}

TEST(PageImageCacheTest, ABoundKeepsThePagesInUse) {
  PageImageCache cache(&kRoom, 0);
  cache.SetMemoryLimit(64 * PageImageCache::kImageBytes);
  for (uint32_t page = 0; page < 1000; ++page) {
    cache.Put(Offset(page), PageBytes(page).data());
    // Pages 0..9 are read again all the time.
    for (uint32_t hot = 0; hot < 10 && hot <= page; ++hot)
      EXPECT_TRUE(Holds(cache, hot, hot)) << "page " << page << " hot " << hot;
    ASSERT_LE(cache.memory_used(), cache.memory_limit());
  }
  EXPECT_GT(cache.size(), 20u);
  // What it holds is still each page's own bytes.
  size_t held = 0;
  for (uint32_t page = 0; page < 1000; ++page) {
    if (cache.Find(Offset(page)) != nullptr) {
      EXPECT_TRUE(Holds(cache, page, page));
      ++held;
    }
  }
  EXPECT_EQ(held, cache.size());
}

// A full cache of pages no longer read (those of a tag just built), then
// walks over another tag whose pages fit the bound: from the second walk
// on, every page is found.
TEST(PageImageCacheTest, PagesReadOverAndOverTakeThePlaceOfPagesNoLongerRead) {
  PageImageCache cache(&kRoom, 0);
  cache.SetMemoryLimit(200 * PageImageCache::kImageBytes);
  for (uint32_t page = 0; page < 1000; ++page)
    cache.Put(Offset(page), PageBytes(page).data());
  ASSERT_GT(cache.size(), 150u);
  constexpr uint32_t kWalked = 2000;
  constexpr uint32_t kWalkLength = 120;
  for (int walk = 0; walk < 4; ++walk) {
    uint32_t missed = 0;
    for (uint32_t page = kWalked; page < kWalked + kWalkLength; ++page) {
      if (!Holds(cache, page, page)) {
        ++missed;
        cache.Put(Offset(page), PageBytes(page).data());
      }
      ASSERT_LE(cache.memory_used(), cache.memory_limit());
    }
    EXPECT_EQ(missed, walk == 0 ? kWalkLength : 0u) << "walk " << walk;
  }
}

TEST(PageImageCacheTest, AnUnboundedRoomKeepsEveryPage) {
  const std::atomic<size_t> unbounded{SIZE_MAX};
  PageImageCache cache(&unbounded, 0);
  for (uint32_t page = 0; page < 50; ++page)
    cache.Put(Offset(page), PageBytes(page).data());
  EXPECT_EQ(cache.size(), 50u);
  for (uint32_t page = 0; page < 50; ++page)
    EXPECT_TRUE(Holds(cache, page, page)) << page;
}

TEST(PageImageCacheTest, NoRoomKeepsNothing) {
  PageImageCache cache(&kRoom, 0);
  cache.SetMemoryLimit(0);
  cache.Put(Offset(3), PageBytes(3).data());
  EXPECT_EQ(cache.Find(Offset(3)), nullptr);
  EXPECT_EQ(cache.memory_used(), 0u);
}

TEST(PageImageCacheTest, CachesShareTheirRoomAndGiveItBackWhenGone) {
  const size_t before = PageImageCache::memory_used_by_all();
  std::atomic<size_t> shared{before + 40 * PageImageCache::kImageBytes};
  const size_t room = shared.load();
  PageImageCache first(&shared, 4 * PageImageCache::kImageBytes);
  for (uint32_t page = 0; page < 30; ++page)
    first.Put(Offset(page), PageBytes(page).data());
  {
    PageImageCache second(&shared, 4 * PageImageCache::kImageBytes);
    for (uint32_t page = 0; page < 30; ++page)
      second.Put(Offset(page), PageBytes(page).data());
    EXPECT_EQ(PageImageCache::memory_used_by_all(),
              before + first.memory_used() + second.memory_used());
    // The second takes what the first leaves, or its minimum share.
    EXPECT_LE(second.memory_used(),
              std::max(room - before - first.memory_used(), 4 * PageImageCache::kImageBytes));
    EXPECT_LT(second.size(), 30u);
    // A smaller room: the next image finds the share smaller.
    shared = before + first.memory_used();
    second.Put(Offset(100), PageBytes(100).data());
    EXPECT_LE(second.memory_used(), 4 * PageImageCache::kImageBytes);
  }
  EXPECT_EQ(PageImageCache::memory_used_by_all(), before + first.memory_used());
  first.Clear();
  EXPECT_EQ(PageImageCache::memory_used_by_all(), before);
}

}  // namespace
