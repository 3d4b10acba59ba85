// One tag of a compound index: a B-tree of (key, record number) entries and
// the tag's cursor. The tree never does I/O itself: it asks the page cache
// for decoded nodes, changes them in place and marks them dirty.
//
// Order. Keys sort byte by byte (unsigned); equal keys by record number. A
// descending tag keeps the same tree and is walked the other way: its top is
// the greatest key.
//
// The cursor. A tag has one current entry, as the table library's tags do:
// Top, Bottom, Seek and Go place it, Skip moves it. Past the end (a seek
// behind every key, an empty tag) the current record is -1; Skip stops on
// the first or last entry and says how far it got, and a step back from
// past the end lands on the last entry. A change to the tag, or a refresh
// that dropped the cached pages, does not lose the place: the cursor finds
// its entry again by key and record number (or the entry after it, when
// that one was removed).
//
// Changes. Add and Remove take a key as the tag's key expression makes it
// (KeyOf); the caller applies them to every tag and undoes them when one is
// refused. A unique tag refuses a key it already holds for another record
// (kDuplicate) and never lists two records with one key.
//
// Damaged files. Every node is checked as it is reached: its place in the
// tree (root flag, depth, keys within the parent's bound), the sibling links
// between neighbouring leaves, and the order of its keys. A damaged tree is
// reported through error(), never followed into a crash or a loop.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xbase/cdx_page_codec.h"
#include "xbase/expression.h"
#include "xbase/page_cache.h"

namespace xbase {

enum class CdxSeekResult {
  kFound = 0,  // on the first entry whose key starts with the search key
  kAfter = 2,  // on the next entry after the search key, or past the end
  kError = -1,
};

enum class CdxChangeResult {
  kDone,
  kDuplicate,  // a unique tag already holds an equal key, or the entry is present
  kNotFound,   // Remove: no such entry
  kError,
};

class CdxTag {
 public:
  // A tag whose header lies at `header_offset`. `format` says how its keys
  // are stored (key length from the header, fill from the key's type).
  CdxTag(PageCache* cache, std::string name, uint32_t header_offset, CdxKeyFormat format);

  const std::string& name() const { return name_; }
  uint32_t header_offset() const { return header_offset_; }
  int key_length() const { return format_.key_length; }
  const CdxKeyFormat& format() const { return format_; }
  // Read from the header when the tag is loaded (Load).
  bool unique() const { return unique_; }
  bool descending() const { return descending_; }

  // Reads the header (again, after a refresh) and checks the root node.
  bool Load();
  // The tag's header moved (the index was rebuilt); the cursor is unplaced.
  void Relocate(uint32_t header_offset);

  // The tag's key and filter expressions, parsed against the data file's
  // columns when the index was opened or created. The filter may be null.
  void SetExpressions(std::unique_ptr<Expression> key, std::unique_ptr<Expression> filter);
  const Expression* key_expression() const { return key_.get(); }
  const Expression* filter_expression() const { return filter_.get(); }
  // The expression texts as the header holds them.
  void SetTexts(std::string key_text, std::string filter_text);
  const std::string& key_text() const { return key_text_; }
  const std::string& filter_text() const { return filter_text_; }
  // A tag whose expressions this layer cannot evaluate (another program's
  // function, say): it can be walked, but Add and Remove refuse it, since
  // its keys cannot be computed, and the index is never rebuilt over it.
  void SetNotUnderstood(std::string why);
  bool understood() const { return not_understood_.empty(); }
  const std::string& why_not_understood() const { return not_understood_; }
  // The key of a record buffer, or false when the tag's filter leaves the
  // record out of the tag (so it has no key in it). `key` receives
  // key_length() bytes.
  bool KeyOf(const uint8_t* record, uint8_t* key) const;
  // Whether the record has a key in the tag: the tag's filter passes it
  // (every record does when there is none). KeyOf is true exactly then.
  bool Lists(const uint8_t* record) const {
    return filter_ == nullptr || filter_->EvaluateFilter(record);
  }

  // Cursor movement. False on a damaged tree (see error()).
  bool Top();
  bool Bottom();
  // Moves n entries forward (n < 0: backward) in tag order, stopping at the
  // first or last entry. `moved` receives the entries actually moved, with
  // the sign of n. A step to the next entry of the leaf at hand is made
  // here, without a call.
  bool Skip(int64_t n, int64_t* moved) {
    if ((n == 1 || n == -1) && StepWithinLeaf(n > 0)) {
      *moved = n;
      return true;
    }
    return SkipEntries(n, moved);
  }
  // Places the cursor on the first entry whose key starts with the first
  // `length` bytes of `key` (at most the key length).
  CdxSeekResult Seek(const void* key, int length);
  // Places the cursor on the entry (key, record), or on the entry after it.
  CdxSeekResult Go(const void* key, uint32_t record);

  bool eof() const { return state_ != State::kOnEntry; }
  // The current record number; -1 past the end or before any placing.
  int64_t current_record() const {
    return state_ == State::kOnEntry ? static_cast<int64_t>(current_record_) : -1;
  }
  // The record of the entry `ahead` steps on in the tag's order (back when
  // negative) when it lies in the leaf cached for the current entry; 0
  // otherwise (no page is read). For read-ahead hints only.
  uint32_t RecordAhead(int ahead) const;
  // The current key (key_length() bytes); meaningful when !eof().
  const uint8_t* current_key() const { return current_key_.data(); }

  // Relative position of the current entry in tag order, 0 (top) to 1
  // (bottom; also past the end). Computed from the path through the tree.
  bool Position(double* fraction);
  // Places the cursor at a relative position: the inverse of Position.
  bool SetPosition(double fraction);

  // Adds the entry (key of key_length() bytes, record). A unique tag refuses
  // a key it already holds.
  CdxChangeResult Add(const void* key, uint32_t record);
  CdxChangeResult Remove(const void* key, uint32_t record);

  // Levels of the tree from the root down to the leaves (1: a root leaf).
  bool Height(size_t* levels);

  const std::string& error() const { return error_; }

 private:
  enum class State { kUnplaced, kOnEntry, kEof };
  struct Step {
    uint32_t page;
    size_t index;
  };
  // Which entries a descent looks for: the first one at or after a target.
  struct Target {
    const uint8_t* key;
    int length;       // bytes compared
    uint32_t record;  // compared when by_record
    bool by_record;
    bool strictly_after;  // the first entry whose key is greater (prefix)
  };

  bool SkipEntries(int64_t n, int64_t* moved);
  // One step in tag order within the leaf at hand, the cursor on an entry
  // and nothing changed since the leaf was fetched; false (nothing done)
  // otherwise.
  bool StepWithinLeaf(bool forward) {
    cache_->Trim();  // may let the leaf go: checked below
    if (state_ != State::kOnEntry || leaf_ == nullptr || path_generation_ != cache_->generation() ||
        leaf_layout_ != cache_->layout() || leaf_page_ != path_.back().page ||
        leaf_depth_ + 1 != path_.size()) {
      return false;
    }
    size_t& index = path_.back().index;
    if (forward != descending_) {
      if (index + 1 >= leaf_->count())
        return false;
      ++index;
    } else {
      if (index == 0)
        return false;
      --index;
    }
    TakeCurrentFrom(*leaf_);
    return true;
  }
  bool AtOrAfter(const Target& t, const uint8_t* key, uint32_t record) const;
  bool Fail(std::string text);
  bool Root(uint32_t* page);
  bool Fetch(uint32_t page, size_t depth, CdxNode** node);
  bool FetchChild(const CdxNode& parent, size_t index, size_t depth, CdxNode** child);
  // Fills path_ down to the leaf for `t`; the leaf index may equal its count.
  bool Descend(const Target& t);
  bool DescendEdge(bool last);
  bool NormalizeForward();
  bool StepForward(bool* moved);
  bool StepBackward(bool* moved);
  // The second half of a step: from path_[level], just moved to its
  // neighbouring child, down to the neighbouring leaf's first entry
  // (forward) or last entry, checking that the two leaves link up.
  bool EnterNeighbourLeaf(size_t level, bool forward, bool* moved);
  bool SiblingsAgree(uint32_t left_page, const CdxNode& left, uint32_t right_page,
                     const CdxNode& right);
  bool LeafNode(CdxNode** leaf);
  void TakeCurrent();
  // The same from the current leaf, already fetched.
  void TakeCurrentFrom(const CdxNode& leaf) {
    const size_t index = path_.back().index;
    std::memcpy(current_key_.data(), leaf.key(index), format_.key_length);
    current_record_ = leaf.records[index];
    state_ = State::kOnEntry;
  }
  bool EnsurePath();
  void Invalidate() {
    path_generation_ = ~0ull;
    leaf_ = nullptr;
  }

  bool FirstAscending() { return DescendEdge(false); }
  bool LastAscending() { return DescendEdge(true); }
  bool NextAscending(bool* moved);
  bool PreviousAscending(bool* moved);
  bool BackFromFirstGreater();

  bool InsertAt(const uint8_t* key, uint32_t record);
  bool RemoveAt();
  // Ends a change of the page cache: kept when `ok`, undone otherwise.
  bool Finish(bool ok);
  // A node or the header fetched for changing (kept for an undo first).
  bool Writable(uint32_t page, size_t depth, CdxNode** node);
  bool WritableHeader(CdxHeader** header);
  bool RaiseBounds(size_t level);
  bool LowerBounds(size_t level);
  bool Underfull(const CdxNode& node) const;
  bool LinkAfter(uint32_t left_page, CdxNode* left, uint32_t page, CdxNode* node, size_t depth);
  bool Unlink(CdxNode* node, size_t depth);
  bool Split(size_t level);
  bool ShiftToSibling(size_t level, bool* shifted);
  bool Rebalance(size_t level);
  bool CollapseRoot();
  bool CheckDepth();

  PageCache* cache_;
  std::unique_ptr<Expression> key_;
  std::unique_ptr<Expression> filter_;
  std::string key_text_;
  std::string filter_text_;
  std::string not_understood_;
  std::string name_;
  uint32_t header_offset_;
  CdxKeyFormat format_;
  bool unique_ = false;
  bool descending_ = false;
  std::string error_;

  State state_ = State::kUnplaced;
  std::vector<Step> path_;
  uint64_t path_generation_ = ~0ull;
  // The tag's header in the cache, while its generation stays.
  CdxHeader* header_ = nullptr;
  uint64_t header_generation_ = 0;
  // The leaf of path_'s last step while the cache's layout stays as it was
  // when it was fetched, so that a step within the leaf looks nothing up.
  CdxNode* leaf_ = nullptr;
  uint32_t leaf_page_ = 0;
  size_t leaf_depth_ = 0;
  uint64_t leaf_layout_ = 0;
  std::vector<uint8_t> current_key_;
  uint32_t current_record_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace xbase
