#include "xbase/cdx_tag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "xbase/cdx_leaf_measure.h"

namespace xbase {

namespace {

// Deeper than any tree of 512-byte pages a 32-bit file can hold, even of
// the longest keys (two entries an interior page); a deeper walk follows a
// loop.
constexpr size_t kMaxDepth = 40;
// Interior pages holding fewer entries than this share them with a
// neighbour before they split.
constexpr size_t kShiftBelowCapacity = 8;
// A leaf holding fewer bytes is merged with a neighbour or takes some of its
// entries. A quarter, not a half, so that removals from a leaf just under
// half full do not move entries back and forth at every step.
constexpr size_t kLeafUnderfullBytes = kCdxLeafSpace / 4;

// Orders two entries: keys by bytes, then record numbers.
int CompareEntries(const uint8_t* a, uint32_t a_record, const uint8_t* b, uint32_t b_record,
                   int length) {
  const int c = std::memcmp(a, b, length);
  if (c != 0)
    return c;
  return a_record < b_record ? -1 : (a_record > b_record ? 1 : 0);
}

}  // namespace

CdxTag::CdxTag(PageCache* cache, std::string name, uint32_t header_offset, CdxKeyFormat format)
    : cache_(cache),
      name_(std::move(name)),
      header_offset_(header_offset),
      format_(format),
      current_key_(format.key_length, format.fill) {}

bool CdxTag::Fail(std::string text) {
  error_ = "tag " + name_ + ": " + std::move(text);
  state_ = State::kUnplaced;
  Invalidate();
  return false;
}

bool CdxTag::Load() {
  cache_->Trim();
  CdxHeader* header = nullptr;
  std::string why;
  if (!cache_->Header(header_offset_, &header, &why))
    return Fail(why);
  if (header->key_length != format_.key_length) {
    return Fail("header key length differs from the key's length");
  }
  unique_ = header->unique();
  descending_ = header->descending;
  CdxNode* root = nullptr;
  if (!Fetch(header->root, 0, &root))
    return false;
  Invalidate();
  return true;
}

void CdxTag::Relocate(uint32_t header_offset) {
  header_offset_ = header_offset;
  header_ = nullptr;
  state_ = State::kUnplaced;
  Invalidate();
}

void CdxTag::SetExpressions(std::unique_ptr<Expression> key, std::unique_ptr<Expression> filter) {
  key_ = std::move(key);
  filter_ = std::move(filter);
}

void CdxTag::SetTexts(std::string key_text, std::string filter_text) {
  key_text_ = std::move(key_text);
  filter_text_ = std::move(filter_text);
}

void CdxTag::SetNotUnderstood(std::string why) {
  not_understood_ = std::move(why);
}

bool CdxTag::KeyOf(const uint8_t* record, uint8_t* key) const {
  if (!Lists(record))
    return false;
  if (key_ != nullptr) {
    key_->EvaluateKey(record, key);
  } else {
    std::memset(key, format_.fill, format_.key_length);
  }
  return true;
}

bool CdxTag::Root(uint32_t* page) {
  // A cached header stays where it is until the cache drops its pages.
  if (header_ == nullptr || header_generation_ != cache_->generation()) {
    std::string why;
    if (!cache_->Header(header_offset_, &header_, &why)) {
      header_ = nullptr;
      return Fail(why);
    }
    header_generation_ = cache_->generation();
  }
  *page = header_->root;
  return true;
}

bool CdxTag::Fetch(uint32_t page, size_t depth, CdxNode** node) {
  if (depth > kMaxDepth)
    return Fail("tree deeper than any index (a loop of child pointers)");
  std::string why;
  if (!cache_->Node(page, header_offset_, format_, node, &why))
    return Fail(why);
  if ((depth == 0) != (*node)->is_root()) {
    return Fail(depth == 0 ? "the tag's root page is not a root node"
                           : "a root node below the top of the tree");
  }
  return true;
}

bool CdxTag::FetchChild(const CdxNode& parent, size_t index, size_t depth, CdxNode** child) {
  if (!Fetch(parent.children[index], depth, child))
    return false;
  CdxNode& c = **child;
  if (c.bound_checked)
    return true;
  if (c.count() == 0)
    return Fail("an empty node below the root");
  if (CompareEntries(c.last_key(), c.records.back(), parent.key(index), parent.records[index],
                     format_.key_length) > 0) {
    return Fail("a node whose keys exceed its parent's bound");
  }
  c.bound_checked = true;
  return true;
}

bool CdxTag::AtOrAfter(const Target& t, const uint8_t* key, uint32_t record) const {
  const int c = std::memcmp(key, t.key, t.length);
  if (c != 0)
    return c > 0;
  if (!t.by_record)
    return !t.strictly_after;
  return t.strictly_after ? record > t.record : record >= t.record;
}

bool CdxTag::Descend(const Target& t) {
  // Keys that differ in their first eight bytes are told apart by the
  // nodes' leading words alone.
  const bool by_word = t.length >= 8;
  const uint64_t target_word = by_word ? CdxLeadingWord(t.key, 8) : 0;
  path_.clear();
  leaf_ = nullptr;
  uint32_t page = 0;
  if (!Root(&page))
    return false;
  CdxNode* node = nullptr;
  if (!Fetch(page, 0, &node))
    return false;
  for (size_t depth = 0;; ++depth) {
    size_t low = 0;
    size_t high = node->count();
    while (low < high) {
      const size_t middle = (low + high) / 2;
      const uint64_t word = node->leading[middle];
      if (by_word && word != target_word ? word > target_word
                                         : AtOrAfter(t, node->key(middle), node->records[middle])) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    if (node->is_leaf()) {
      path_.push_back({page, low});
      break;
    }
    const size_t index = std::min(low, node->count() - 1);
    path_.push_back({page, index});
    CdxNode* child = nullptr;
    if (!FetchChild(*node, index, depth + 1, &child))
      return false;
    page = node->children[index];
    node = child;
  }
  path_generation_ = cache_->generation();
  return true;
}

bool CdxTag::DescendEdge(bool last) {
  path_.clear();
  leaf_ = nullptr;
  uint32_t page = 0;
  if (!Root(&page))
    return false;
  CdxNode* node = nullptr;
  if (!Fetch(page, 0, &node))
    return false;
  for (size_t depth = 0;; ++depth) {
    if (node->count() == 0) {  // only an empty root leaf has no entries
      state_ = State::kEof;
      return true;
    }
    const size_t index = last ? node->count() - 1 : 0;
    path_.push_back({page, index});
    if (node->is_leaf())
      break;
    CdxNode* child = nullptr;
    if (!FetchChild(*node, index, depth + 1, &child))
      return false;
    page = node->children[index];
    node = child;
  }
  path_generation_ = cache_->generation();
  TakeCurrent();
  return true;
}

bool CdxTag::LeafNode(CdxNode** leaf) {
  const uint32_t page = path_.back().page;
  const size_t depth = path_.size() - 1;
  if (leaf_ != nullptr && leaf_page_ == page && leaf_depth_ == depth &&
      leaf_layout_ == cache_->layout()) {
    *leaf = leaf_;
    return true;
  }
  leaf_ = nullptr;
  if (!Fetch(page, depth, leaf))
    return false;
  leaf_ = *leaf;
  leaf_page_ = page;
  leaf_depth_ = depth;
  leaf_layout_ = cache_->layout();
  return true;
}

void CdxTag::TakeCurrent() {
  CdxNode* leaf = nullptr;
  if (LeafNode(&leaf))
    TakeCurrentFrom(*leaf);
}

bool CdxTag::SiblingsAgree(uint32_t left_page, const CdxNode& left, uint32_t right_page,
                           const CdxNode& right) {
  if (left.right != right_page || right.left != left_page) {
    return Fail("sibling links of neighbouring leaves disagree");
  }
  if (CompareEntries(left.last_key(), left.records.back(), right.key(0), right.records[0],
                     format_.key_length) >= 0) {
    return Fail("neighbouring leaves out of order");
  }
  return true;
}

// Moves the path to the neighbouring leaf, through the parents rather than
// the sibling links (which are checked on the way, so a loop in them is
// found, never followed).
bool CdxTag::StepForward(bool* moved) {
  *moved = false;
  const size_t leaf_level = path_.size() - 1;
  size_t level = leaf_level;
  while (level > 0) {
    --level;
    CdxNode* node = nullptr;
    if (!Fetch(path_[level].page, level, &node))
      return false;
    if (path_[level].index + 1 < node->count()) {
      ++path_[level].index;
      break;
    }
    if (level == 0)
      return true;  // the last leaf
  }
  if (leaf_level == 0)
    return true;
  return EnterNeighbourLeaf(level, true, moved);
}

bool CdxTag::StepBackward(bool* moved) {
  *moved = false;
  const size_t leaf_level = path_.size() - 1;
  size_t level = leaf_level;
  while (level > 0) {
    --level;
    if (path_[level].index > 0) {
      --path_[level].index;
      break;
    }
    if (level == 0)
      return true;  // the first leaf
  }
  if (leaf_level == 0)
    return true;
  return EnterNeighbourLeaf(level, false, moved);
}

bool CdxTag::EnterNeighbourLeaf(size_t level, bool forward, bool* moved) {
  const size_t leaf_level = path_.size() - 1;
  const uint32_t old_page = path_[leaf_level].page;
  // Node pointers stay valid within the step: nothing is let go before the
  // Leave below.
  CdxNode* old_leaf = nullptr;
  if (!LeafNode(&old_leaf))
    return false;
  CdxNode* new_leaf = nullptr;
  for (size_t l = level; l < leaf_level; ++l) {
    CdxNode* node = nullptr;
    if (!Fetch(path_[l].page, l, &node) || !FetchChild(*node, path_[l].index, l + 1, &new_leaf)) {
      return false;
    }
    if (new_leaf->is_leaf() != (l + 1 == leaf_level))
      return Fail("leaves at different depths");
    path_[l + 1] = {node->children[path_[l].index], forward ? 0 : new_leaf->count() - 1};
  }
  const uint32_t new_page = path_[leaf_level].page;
  const bool linked = forward ? SiblingsAgree(old_page, *old_leaf, new_page, *new_leaf)
                              : SiblingsAgree(new_page, *new_leaf, old_page, *old_leaf);
  if (!linked)
    return false;
  cache_->Leave(old_page);
  leaf_ = new_leaf;
  leaf_page_ = new_page;
  leaf_depth_ = leaf_level;
  leaf_layout_ = cache_->layout();
  // The leaf after this one is wanted next: its page's bytes start on their
  // way to the processor's cache now.
  cache_->Prefetch(forward ? new_leaf->right : new_leaf->left);
  *moved = true;
  return true;
}

// After a descent the leaf index may stand behind the leaf's last entry:
// the entry sought is then the first of the next leaf, or there is none.
bool CdxTag::NormalizeForward() {
  CdxNode* leaf = nullptr;
  if (!LeafNode(&leaf))
    return false;
  if (path_.back().index < leaf->count()) {
    TakeCurrent();
    return true;
  }
  bool moved = false;
  if (leaf->count() > 0 && !StepForward(&moved))
    return false;
  if (!moved) {
    state_ = State::kEof;
    return true;
  }
  TakeCurrent();
  return true;
}

bool CdxTag::EnsurePath() {
  if (state_ != State::kOnEntry || path_generation_ == cache_->generation())
    return true;
  // Descend reads the target while TakeCurrent overwrites the current key.
  scratch_ = current_key_;
  return Descend({scratch_.data(), format_.key_length, current_record_, true, false}) &&
         NormalizeForward();
}

bool CdxTag::NextAscending(bool* moved) {
  *moved = false;
  CdxNode* leaf = nullptr;
  if (!LeafNode(&leaf))
    return false;
  if (path_.back().index + 1 < leaf->count()) {
    // Within the leaf: the node at hand holds the entry.
    ++path_.back().index;
    *moved = true;
    TakeCurrentFrom(*leaf);
    return true;
  }
  if (!StepForward(moved))
    return false;
  if (*moved)
    TakeCurrent();
  return true;
}

bool CdxTag::PreviousAscending(bool* moved) {
  *moved = false;
  if (path_.back().index > 0) {
    --path_.back().index;
    *moved = true;
  } else if (!StepBackward(moved)) {
    return false;
  }
  if (*moved)
    TakeCurrent();
  return true;
}

bool CdxTag::Top() {
  cache_->Trim();
  return descending_ ? LastAscending() : FirstAscending();
}
bool CdxTag::Bottom() {
  cache_->Trim();
  return descending_ ? FirstAscending() : LastAscending();
}

uint32_t CdxTag::RecordAhead(int ahead) const {
  if (state_ != State::kOnEntry || path_.empty() || path_generation_ != cache_->generation()) {
    return 0;
  }
  const CdxNode* leaf = cache_->CachedNodeOf(path_.back().page, header_offset_);
  if (leaf == nullptr) {
    return 0;
  }
  const int64_t index =
      static_cast<int64_t>(path_.back().index) + (descending_ ? -int64_t{ahead} : ahead);
  return index >= 0 && static_cast<uint64_t>(index) < leaf->count()
             ? leaf->records[static_cast<size_t>(index)]
             : 0;
}

bool CdxTag::SkipEntries(int64_t n, int64_t* moved) {
  cache_->Trim();
  *moved = 0;
  if (state_ == State::kUnplaced || n == 0)
    return true;
  const int64_t sign = n > 0 ? 1 : -1;
  if (state_ == State::kEof) {
    if (n > 0)
      return true;
    if (!Bottom())
      return false;
    if (eof())
      return true;
    *moved = -1;
    n += 1;
  }
  if (!EnsurePath())
    return false;
  if (eof())
    return true;
  while (n != 0) {
    cache_->Trim();  // between steps no node is held
    const bool ascending_step = (n > 0) != descending_;
    // The steps within the leaf at hand are taken at once: they pass no
    // node, so one at a time they would check nothing more.
    CdxNode* leaf = nullptr;
    if (!LeafNode(&leaf))
      return false;
    size_t& index = path_.back().index;
    if (index < leaf->count()) {
      const size_t room = ascending_step ? leaf->count() - 1 - index : index;
      const auto take = static_cast<size_t>(std::min<uint64_t>(room, n > 0 ? n : -n));
      if (take > 0) {
        index = ascending_step ? index + take : index - take;
        TakeCurrentFrom(*leaf);
        *moved += sign * static_cast<int64_t>(take);
        n -= sign * static_cast<int64_t>(take);
        continue;
      }
    }
    bool stepped = false;
    if (!(ascending_step ? NextAscending(&stepped) : PreviousAscending(&stepped)))
      return false;
    if (!stepped)
      break;
    *moved += sign;
    n -= sign;
  }
  return true;
}

// From the first entry (ascending) greater than a target, or from the end
// when there is none, to the entry before it: the first one in descending
// order not greater than the target; the end when there is none.
bool CdxTag::BackFromFirstGreater() {
  if (eof())
    return LastAscending();
  bool moved = false;
  if (!PreviousAscending(&moved))
    return false;
  if (!moved)
    state_ = State::kEof;
  return true;
}

CdxSeekResult CdxTag::Seek(const void* key, int length) {
  cache_->Trim();
  length = std::clamp(length, 0, format_.key_length);
  const auto* bytes = static_cast<const uint8_t*>(key);
  if (!descending_) {
    if (!Descend({bytes, length, 0, false, false}) || !NormalizeForward()) {
      return CdxSeekResult::kError;
    }
  } else {
    // The first entry in descending order not greater than the key: the
    // entry before the first one that is greater.
    if (!Descend({bytes, length, 0, false, true}) || !NormalizeForward() ||
        !BackFromFirstGreater()) {
      return CdxSeekResult::kError;
    }
  }
  if (eof())
    return CdxSeekResult::kAfter;
  return std::memcmp(current_key_.data(), bytes, length) == 0 ? CdxSeekResult::kFound
                                                              : CdxSeekResult::kAfter;
}

CdxSeekResult CdxTag::Go(const void* key, uint32_t record) {
  cache_->Trim();
  const auto* bytes = static_cast<const uint8_t*>(key);
  const Target t{bytes, format_.key_length, record, true, descending_};
  if (!Descend(t) || !NormalizeForward())
    return CdxSeekResult::kError;
  if (descending_ && !BackFromFirstGreater())
    return CdxSeekResult::kError;
  if (eof())
    return CdxSeekResult::kAfter;
  const bool found =
      current_record_ == record && std::memcmp(current_key_.data(), bytes, format_.key_length) == 0;
  return found ? CdxSeekResult::kFound : CdxSeekResult::kAfter;
}

bool CdxTag::Position(double* fraction) {
  cache_->Trim();
  *fraction = 0.0;
  if (state_ == State::kUnplaced)
    return true;
  if (state_ == State::kEof) {
    *fraction = 1.0;
    return true;
  }
  if (!EnsurePath())
    return false;
  if (eof()) {
    *fraction = 1.0;
    return true;
  }
  double ascending = 0.0;
  double scale = 1.0;
  bool first = true;
  bool last = true;
  for (size_t level = 0; level < path_.size(); ++level) {
    CdxNode* node = nullptr;
    if (!Fetch(path_[level].page, level, &node))
      return false;
    const double n = static_cast<double>(node->count());
    const double index = static_cast<double>(path_[level].index);
    first = first && path_[level].index == 0;
    last = last && path_[level].index + 1 == node->count();
    if (node->is_leaf()) {
      ascending += scale * (n > 1 ? index / (n - 1) : 0.5);
    } else {
      ascending += scale * index / n;
      scale /= n;
    }
  }
  if (last)
    ascending = 1.0;
  if (first)
    ascending = 0.0;  // a single entry is at the top
  ascending = std::clamp(ascending, 0.0, 1.0);
  *fraction = descending_ ? 1.0 - ascending : ascending;
  return true;
}

bool CdxTag::SetPosition(double fraction) {
  cache_->Trim();
  double f = std::clamp(fraction, 0.0, 1.0);
  if (descending_)
    f = 1.0 - f;
  if (f <= 0.0)
    return FirstAscending();
  if (f >= 1.0)
    return LastAscending();
  path_.clear();
  leaf_ = nullptr;
  uint32_t page = 0;
  if (!Root(&page))
    return false;
  CdxNode* node = nullptr;
  if (!Fetch(page, 0, &node))
    return false;
  for (size_t depth = 0;; ++depth) {
    const size_t n = node->count();
    if (n == 0) {
      state_ = State::kEof;
      return true;
    }
    if (node->is_leaf()) {
      const auto index = static_cast<size_t>(std::lround(f * static_cast<double>(n - 1)));
      path_.push_back({page, std::min(index, n - 1)});
      break;
    }
    const auto index = std::min(n - 1, static_cast<size_t>(std::floor(f * static_cast<double>(n))));
    f = std::clamp(f * static_cast<double>(n) - static_cast<double>(index), 0.0, 1.0);
    path_.push_back({page, index});
    CdxNode* child = nullptr;
    if (!FetchChild(*node, index, depth + 1, &child))
      return false;
    page = node->children[index];
    node = child;
  }
  path_generation_ = cache_->generation();
  TakeCurrent();
  return true;
}

CdxChangeResult CdxTag::Add(const void* key, uint32_t record) {
  cache_->Trim();
  if (!understood()) {
    Fail("not changed: " + not_understood_);
    return CdxChangeResult::kError;
  }
  const auto* bytes = static_cast<const uint8_t*>(key);
  scratch_.assign(bytes, bytes + format_.key_length);
  const uint8_t* k = scratch_.data();
  if (unique_) {
    if (!Descend({k, format_.key_length, 0, false, false}))
      return CdxChangeResult::kError;
    CdxNode* leaf = nullptr;
    if (!LeafNode(&leaf))
      return CdxChangeResult::kError;
    size_t index = path_.back().index;
    bool moved = true;
    if (index == leaf->count() && leaf->count() > 0) {
      if (!StepForward(&moved))
        return CdxChangeResult::kError;
      if (moved && !LeafNode(&leaf))
        return CdxChangeResult::kError;
      index = path_.back().index;
    }
    if (moved && index < leaf->count() &&
        std::memcmp(leaf->key(index), k, format_.key_length) == 0) {
      Invalidate();
      return CdxChangeResult::kDuplicate;
    }
  }
  if (!Descend({k, format_.key_length, record, true, false}))
    return CdxChangeResult::kError;
  CdxNode* leaf = nullptr;
  if (!LeafNode(&leaf))
    return CdxChangeResult::kError;
  const size_t index = path_.back().index;
  if (index < leaf->count() && leaf->records[index] == record &&
      std::memcmp(leaf->key(index), k, format_.key_length) == 0) {
    Invalidate();
    return CdxChangeResult::kDuplicate;
  }
  const bool ok = InsertAt(k, record);
  Invalidate();
  return ok ? CdxChangeResult::kDone : CdxChangeResult::kError;
}

CdxChangeResult CdxTag::Remove(const void* key, uint32_t record) {
  cache_->Trim();
  if (!understood()) {
    Fail("not changed: " + not_understood_);
    return CdxChangeResult::kError;
  }
  const auto* bytes = static_cast<const uint8_t*>(key);
  scratch_.assign(bytes, bytes + format_.key_length);
  if (!Descend({scratch_.data(), format_.key_length, record, true, false})) {
    return CdxChangeResult::kError;
  }
  CdxNode* leaf = nullptr;
  if (!LeafNode(&leaf))
    return CdxChangeResult::kError;
  const size_t index = path_.back().index;
  if (index >= leaf->count() || leaf->records[index] != record ||
      std::memcmp(leaf->key(index), scratch_.data(), format_.key_length) != 0) {
    Invalidate();
    return CdxChangeResult::kNotFound;
  }
  const bool ok = RemoveAt();
  Invalidate();
  return ok ? CdxChangeResult::kDone : CdxChangeResult::kError;
}

// Most changes touch one leaf and the bounds above it, which the descent
// has just cached, so they cannot fail half done. A change that needs pages
// split, merged or moved runs as one change of the page cache: when any of
// its steps fails, the tree goes back to what it was.
bool CdxTag::InsertAt(const uint8_t* key, uint32_t record) {
  const size_t leaf_level = path_.size() - 1;
  const size_t index = path_.back().index;
  CdxNode* leaf = nullptr;
  if (!LeafNode(&leaf))
    return false;
  const CdxLeafMeasure before = leaf->measure;
  leaf->Insert(index, key, record);
  if (LeafBytesAfterInsert(leaf, index, before, format_) <= kCdxLeafSpace) {
    cache_->MarkDirty(path_.back().page);
    return RaiseBounds(leaf_level);
  }
  leaf->Erase(index);
  cache_->BeginChange();
  bool ok = Writable(path_.back().page, leaf_level, &leaf);
  if (ok) {
    leaf->Insert(index, key, record);
    ok = RaiseBounds(leaf_level) && Split(leaf_level) && CheckDepth();
  }
  return Finish(ok);
}

bool CdxTag::RemoveAt() {
  const size_t leaf_level = path_.size() - 1;
  const size_t index = path_.back().index;
  CdxNode* leaf = nullptr;
  if (!LeafNode(&leaf))
    return false;
  const bool was_last = index + 1 == leaf->count();
  const uint8_t* removed_key = leaf->key(index);
  std::vector<uint8_t> removed(removed_key, removed_key + format_.key_length);
  const uint32_t removed_record = leaf->records[index];
  const CdxLeafMeasure before = leaf->measure;
  leaf->Erase(index);
  const size_t bytes =
      LeafBytesAfterErase(leaf, index, removed.data(), removed_record, before, format_);
  const bool settled = leaf->count() > 0 && bytes <= kCdxLeafSpace &&
                       (leaf_level == 0 || bytes >= kLeafUnderfullBytes);
  if (settled) {
    cache_->MarkDirty(path_.back().page);
    return !was_last || LowerBounds(leaf_level);
  }
  leaf->Insert(index, removed.data(), removed_record);
  cache_->BeginChange();
  bool ok = Writable(path_.back().page, leaf_level, &leaf);
  if (ok) {
    leaf->Erase(index);
    ok = (!was_last || leaf->count() == 0 || LowerBounds(leaf_level)) && Rebalance(leaf_level) &&
         CollapseRoot();
  }
  return Finish(ok);
}

bool CdxTag::Finish(bool ok) {
  if (ok) {
    cache_->CommitChange();
    return true;
  }
  const std::string why = error_;
  cache_->RollbackChange();
  error_ = why;
  return false;
}

bool CdxTag::Writable(uint32_t page, size_t depth, CdxNode** node) {
  if (!Fetch(page, depth, node))
    return false;
  cache_->Preserve(page);
  cache_->MarkDirty(page);
  return true;
}

bool CdxTag::WritableHeader(CdxHeader** header) {
  std::string why;
  if (!cache_->Header(header_offset_, header, &why))
    return Fail(why);
  cache_->PreserveHeader(header_offset_);
  cache_->MarkHeaderDirty(header_offset_);
  return true;
}

// After an entry went in, the parents' bounds must cover the child's new
// greatest entry.
bool CdxTag::RaiseBounds(size_t level) {
  while (level > 0) {
    CdxNode* child = nullptr;
    CdxNode* parent = nullptr;
    if (!Fetch(path_[level].page, level, &child) ||
        !Fetch(path_[level - 1].page, level - 1, &parent)) {
      return false;
    }
    const size_t j = path_[level - 1].index;
    if (CompareEntries(child->last_key(), child->records.back(), parent->key(j), parent->records[j],
                       format_.key_length) <= 0) {
      return true;
    }
    if (!Writable(path_[level - 1].page, level - 1, &parent))
      return false;
    parent->SetEntry(j, child->last_key(), child->records.back());
    --level;
  }
  return true;
}

// After a node's greatest entry went, the parents' bounds follow its new
// greatest entry as far up as it was the greatest there too.
bool CdxTag::LowerBounds(size_t level) {
  for (size_t l = level; l > 0; --l) {
    CdxNode* child = nullptr;
    CdxNode* parent = nullptr;
    if (!Fetch(path_[l].page, l, &child) || !Writable(path_[l - 1].page, l - 1, &parent)) {
      return false;
    }
    if (child->count() == 0)
      return true;
    const size_t j = path_[l - 1].index;
    parent->SetEntry(j, child->last_key(), child->records.back());
    if (j + 1 != parent->count())
      break;
  }
  return true;
}

namespace {

// Entries [begin, end) of `from` appended to `to`.
void AppendRange(const CdxNode& from, size_t begin, size_t end, CdxNode* to) {
  for (size_t i = begin; i < end; ++i)
    to->Insert(to->count(), from.key(i), from.records[i], from.is_leaf() ? 0 : from.children[i]);
}

// Where to cut a node that does not fit its page: the first entry of each
// piece after the first, so that every piece fits. Two pieces of about the
// same size when two suffice (cut by the bytes the entries take, not by
// their number); otherwise pieces filled in turn.
std::vector<size_t> CutPoints(const CdxNode& node, const CdxKeyFormat& format) {
  const size_t n = node.count();
  if (!node.is_leaf()) {
    const size_t capacity = CdxInteriorCapacity(format.key_length);
    if (n <= 2 * capacity)
      return {n / 2};
    std::vector<size_t> cuts;
    for (size_t at = capacity; at < n; at += capacity)
      cuts.push_back(at);
    return cuts;
  }
  uint32_t max_record = 0;
  for (uint32_t r : node.records)
    max_record = std::max(max_record, r);
  // The packing of the whole node: a piece's own is never wider.
  const size_t entry = CdxPackingFor(format.key_length, max_record).entry_bytes;
  std::vector<size_t> alone(n);         // bytes of entry i opening a leaf
  std::vector<size_t> after(n + 1, 0);  // after[i]: bytes of entries 1..i-1 after their previous
  for (size_t i = 0; i < n; ++i) {
    alone[i] = entry + CdxStoredKeyBytes(nullptr, node.key(i), format);
    const size_t shared =
        i == 0 ? alone[i] : entry + CdxStoredKeyBytes(node.key(i - 1), node.key(i), format);
    after[i + 1] = after[i] + shared;
  }
  // Bytes of entries [b, e) as one leaf.
  auto bytes = [&](size_t b, size_t e) { return alone[b] + (after[e] - after[b + 1]); };
  size_t best = 0;
  size_t best_size = SIZE_MAX;
  for (size_t i = 1; i < n; ++i) {
    const size_t left = bytes(0, i);
    const size_t right = bytes(i, n);
    if (left <= kCdxLeafSpace && right <= kCdxLeafSpace && std::max(left, right) < best_size) {
      best = i;
      best_size = std::max(left, right);
    }
  }
  if (best != 0)
    return {best};
  std::vector<size_t> cuts;
  size_t begin = 0;
  for (size_t i = 1; i < n; ++i) {
    if (bytes(begin, i + 1) > kCdxLeafSpace) {
      cuts.push_back(i);
      begin = i;
    }
  }
  return cuts;
}

}  // namespace

bool CdxTag::Underfull(const CdxNode& node) const {
  if (node.is_leaf())
    return CdxLeafBytes(node, format_) < kLeafUnderfullBytes;
  const size_t capacity = CdxInteriorCapacity(format_.key_length);
  return node.count() < std::max<size_t>(2, (capacity + 1) / 2);
}

// Links `page` (already holding `node`) into its level's sibling list
// between `left_page` and the page that followed it.
bool CdxTag::LinkAfter(uint32_t left_page, CdxNode* left, uint32_t page, CdxNode* node,
                       size_t depth) {
  node->left = left_page;
  node->right = left->right;
  if (left->right != kCdxNoPage) {
    CdxNode* far = nullptr;
    if (!Writable(left->right, depth, &far))
      return false;
    far->left = page;
  }
  left->right = page;
  return true;
}

bool CdxTag::Unlink(CdxNode* node, size_t depth) {
  if (node->left != kCdxNoPage) {
    CdxNode* n = nullptr;
    if (!Writable(node->left, depth, &n))
      return false;
    n->right = node->right;
  }
  if (node->right != kCdxNoPage) {
    CdxNode* n = nullptr;
    if (!Writable(node->right, depth, &n))
      return false;
    n->left = node->left;
  }
  return true;
}

// Splits the node at path_[level], which does not fit its page, into as
// many pieces as its bytes need, each on its own page to the right of the
// first; the parent takes an entry for each new piece and is split in turn.
bool CdxTag::Split(size_t level) {
  const uint32_t page = path_[level].page;
  CdxNode* node = nullptr;
  if (!Writable(page, level, &node))
    return false;
  if (CdxNodeFits(*node, format_))
    return true;
  if (!node->is_leaf() && level > 0 &&
      CdxInteriorCapacity(format_.key_length) < kShiftBelowCapacity) {
    bool shifted = false;
    if (!ShiftToSibling(level, &shifted))
      return false;
    if (shifted)
      return true;
  }
  const std::vector<size_t> cuts = CutPoints(*node, format_);
  if (cuts.empty())
    return Fail("an index entry longer than a page");
  const uint16_t kind = static_cast<uint16_t>(node->attributes & kCdxNodeLeaf);
  std::vector<uint32_t> pages{page};
  std::vector<CdxNode*> pieces{node};
  std::string why;
  for (size_t c = 0; c < cuts.size(); ++c) {
    uint32_t new_page = 0;
    CdxNode* piece = cache_->NewNode(header_offset_, format_, kind, &new_page, &why);
    if (piece == nullptr)
      return Fail(why);
    pages.push_back(new_page);
    pieces.push_back(piece);
  }
  // From the last cut back, each move takes one piece's entries.
  for (size_t c = cuts.size(); c-- > 0;)
    node->MoveTailTo(cuts[c], pieces[c + 1]);
  for (size_t p = 1; p < pieces.size(); ++p) {
    if (!LinkAfter(pages[p - 1], pieces[p - 1], pages[p], pieces[p], std::max<size_t>(level, 1)))
      return false;
  }
  if (level == 0) {
    node->attributes &= static_cast<uint16_t>(~kCdxNodeRoot);
    uint32_t root_page = 0;
    CdxNode* root = cache_->NewNode(header_offset_, format_, kCdxNodeRoot, &root_page, &why);
    if (root == nullptr)
      return Fail(why);
    for (const uint32_t p : pages) {
      CdxNode* piece = nullptr;
      if (!Fetch(p, 1, &piece))
        return false;
      root->Insert(root->count(), piece->last_key(), piece->records.back(), p);
    }
    CdxHeader* header = nullptr;
    if (!WritableHeader(&header))
      return false;
    header->root = root_page;
    // The new root may itself be too big for its page.
    path_.insert(path_.begin(), Step{root_page, 0});
    return Split(0);
  }
  CdxNode* parent = nullptr;
  if (!Writable(path_[level - 1].page, level - 1, &parent))
    return false;
  const size_t j = path_[level - 1].index;
  for (size_t p = pages.size(); p-- > 0;) {
    CdxNode* piece = nullptr;
    if (!Fetch(pages[p], level, &piece))
      return false;
    if (p == 0) {
      parent->SetEntry(j, piece->last_key(), piece->records.back());
    } else {
      parent->Insert(j + 1, piece->last_key(), piece->records.back(), pages[p]);
    }
  }
  return Split(level - 1);
}

// An interior node of few entries a page that overflows hands entries to a
// neighbour under the same parent that has room, rather than splitting:
// splitting leaves one-entry nodes behind, and chains of those would let the
// tree of the longest keys grow ever deeper.
bool CdxTag::ShiftToSibling(size_t level, bool* shifted) {
  *shifted = false;
  CdxNode* parent = nullptr;
  if (!Fetch(path_[level - 1].page, level - 1, &parent))
    return false;
  const size_t j = path_[level - 1].index;
  const size_t capacity = CdxInteriorCapacity(format_.key_length);
  for (const size_t other : {j + 1, j - 1}) {
    if (other >= parent->count())  // also j - 1 when j is 0
      continue;
    CdxNode* sibling = nullptr;
    if (!Fetch(parent->children[other], level, &sibling))
      return false;
    if (sibling->count() >= capacity)
      continue;
    const size_t jl = std::min(j, other);
    CdxNode* left = nullptr;
    CdxNode* right = nullptr;
    if (!Writable(path_[level - 1].page, level - 1, &parent) ||
        !Writable(parent->children[jl], level, &left) ||
        !Writable(parent->children[jl + 1], level, &right)) {
      return false;
    }
    CdxNode both;
    both.attributes = left->attributes;
    both.key_length = left->key_length;
    AppendRange(*left, 0, left->count(), &both);
    AppendRange(*right, 0, right->count(), &both);
    const size_t cut = (both.count() + 1) / 2;
    left->Clear();
    right->Clear();
    AppendRange(both, 0, cut, left);
    AppendRange(both, cut, both.count(), right);
    parent->SetEntry(jl, left->last_key(), left->records.back());
    *shifted = true;
    return true;
  }
  return true;
}

// After an entry went from the node at path_[level]: a node that no longer
// fits (a leaf another writer packed tighter) is split; one that is less
// than half full is merged with a neighbour under the same parent when both
// fit one page, or shares the neighbour's entries otherwise; the parent,
// which may have lost an entry, is looked at in turn.
bool CdxTag::Rebalance(size_t level) {
  CdxNode* node = nullptr;
  if (!Writable(path_[level].page, level, &node))
    return false;
  if (!CdxNodeFits(*node, format_))
    return Split(level);
  if (level == 0 || !Underfull(*node))
    return true;
  CdxNode* parent = nullptr;
  if (!Writable(path_[level - 1].page, level - 1, &parent))
    return false;
  const size_t j = path_[level - 1].index;
  if (parent->count() == 1) {
    if (node->count() > 0)
      return Rebalance(level - 1);
    // An empty only child goes with its parent's entry.
    if (!Unlink(node, level))
      return false;
    cache_->FreeNode(path_[level].page);
    parent->Erase(0);
    return Rebalance(level - 1);
  }
  const size_t jl = j + 1 < parent->count() ? j : j - 1;
  const uint32_t left_page = parent->children[jl];
  const uint32_t right_page = parent->children[jl + 1];
  CdxNode* left = nullptr;
  CdxNode* right = nullptr;
  if (!Writable(left_page, level, &left) || !Writable(right_page, level, &right))
    return false;
  if (left->is_leaf() != right->is_leaf())
    return Fail("nodes of different kinds under one parent");
  CdxNode both;
  both.attributes = left->attributes;
  both.key_length = left->key_length;
  AppendRange(*left, 0, left->count(), &both);
  AppendRange(*right, 0, right->count(), &both);
  if (CdxNodeFits(both, format_)) {
    const bool parent_last_goes = jl + 2 == parent->count() && right->count() == 0;
    AppendRange(*right, 0, right->count(), left);
    if (!Unlink(right, level))
      return false;
    cache_->FreeNode(right_page);
    if (left->count() > 0)
      parent->SetEntry(jl, left->last_key(), left->records.back());
    parent->Erase(jl + 1);
    if (left->count() == 0) {
      if (!Unlink(left, level))
        return false;
      cache_->FreeNode(left_page);
      parent->Erase(jl);
    }
    path_[level - 1].index = parent->count() > 0 ? std::min(jl, parent->count() - 1) : 0;
    if (parent_last_goes && parent->count() > 0 && !LowerBounds(level - 1))
      return false;
    return Rebalance(level - 1);
  }
  const std::vector<size_t> cuts = CutPoints(both, format_);
  if (cuts.size() != 1)
    return true;  // cannot happen: each of the two fitted on its own
  left->Clear();
  right->Clear();
  AppendRange(both, 0, cuts[0], left);
  AppendRange(both, cuts[0], both.count(), right);
  parent->SetEntry(jl, left->last_key(), left->records.back());
  return true;
}

// A root left with no entries becomes an empty leaf; a root interior node
// with a single child hands the root over to that child.
bool CdxTag::CollapseRoot() {
  for (;;) {
    CdxHeader* header = nullptr;
    std::string why;
    if (!cache_->Header(header_offset_, &header, &why))
      return Fail(why);
    const uint32_t page = header->root;
    CdxNode* root = nullptr;
    if (!Fetch(page, 0, &root))
      return false;
    if (root->is_leaf() || root->count() > 1)
      return true;
    if (!Writable(page, 0, &root))
      return false;
    if (root->count() == 0) {
      root->attributes = kCdxNodeRoot | kCdxNodeLeaf;
      root->Clear();
      return true;
    }
    const uint32_t child_page = root->children[0];
    CdxNode* child = nullptr;
    if (!Writable(child_page, 1, &child))
      return false;
    child->attributes |= kCdxNodeRoot;
    child->left = kCdxNoPage;
    child->right = kCdxNoPage;
    if (!WritableHeader(&header))
      return false;
    header->root = child_page;
    cache_->FreeNode(page);
  }
}

bool CdxTag::Height(size_t* levels) {
  cache_->Trim();
  *levels = 0;
  uint32_t page = 0;
  if (!Root(&page))
    return false;
  for (size_t depth = 0;; ++depth) {
    CdxNode* node = nullptr;
    if (!Fetch(page, depth, &node))
      return false;
    *levels = depth + 1;
    if (node->is_leaf() || node->count() == 0)
      return true;
    page = node->children[0];
  }
}

// The tree's height after a change that split pages: a taller tree than the
// keys can need is refused, so the tag stays as it was.
bool CdxTag::CheckDepth() {
  if (path_.size() + 1 > kMaxDepth)
    return Fail("the change would make the tree deeper than any index");
  return true;
}

}  // namespace xbase
