// A compound index file (.cdx): the tag directory and the tags of one data
// file, on a page cache that owns the file.
//
// Opening reads the tag directory and every tag's header and parses the
// tags' key and FOR expressions against the data file's columns (they say
// how long the keys are and whether trailing blanks or zeros are dropped).
// Creating and re-indexing build every tag from the records present, by
// sorting the keys and packing full leaves. The keys are sorted within a
// bound on memory: beyond it in sorted runs on a temporary file beside the
// index (cdx_key_sorter.h), which gives the same file.
//
// Keys and filters. CdxTag::KeyOf applies a tag's filter to a record buffer
// and gives its key; the caller adds and removes keys with CdxTag::Add and
// CdxTag::Remove, so it decides (and can undo) every change. Nothing here
// treats any tag specially: the deleted-record tag ("IDELETED", key "D",
// filter DELETED()) is a tag like every other.
//
// Sharing. In shared use another program may change the file between two of
// our operations, so every read of a tag and every change must happen under
// the index lock. The index lock is two write locks of the file: this
// engine's own byte (kIndexLockOffset), then the byte the FoxPro family locks
// around its reads and changes of the file (FoxProLockScheme::kIndexLock), so
// that neither side reads pages the other is writing:
//   - Lock(kChecked) takes the lock (one attempt) and re-reads the
//     directory header; when another program wrote the file since, every
//     cached page is dropped and the tags re-read their headers;
//   - Lock(kHeld) takes the lock without that check, for a holder that knows
//     nobody else can change the file (it holds the table frozen);
//   - Unlock writes every changed page back (raising the file's version so
//     that the others notice) and releases the lock.
// In exclusive use the lock is not needed; changed pages are written at
// Flush and Close.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_builder.h"
#include "xbase/cdx_key_sorter.h"
#include "xbase/cdx_tag.h"
#include "xbase/column.h"
#include "xbase/dbf_file.h"
#include "xbase/file.h"
#include "xbase/page_cache.h"

namespace xbase {

// One tag to create.
struct CdxTagSpec {
  std::string name;  // up to 10 characters; stored upper case
  std::string key_expression;
  std::string filter;  // FOR expression; empty for every record
  bool unique = false;
  bool descending = false;
};

enum class CdxBuildResult {
  kDone,
  kDuplicate,  // a unique tag would hold two equal keys; nothing was changed
  kError,      // see error_text()
};

enum class CdxLockKind {
  kChecked,  // re-read the header and drop stale pages when the file changed
  kHeld,     // no check: nobody else can have changed the file
};

class CdxIndex {
 public:
  CdxIndex();
  ~CdxIndex();  // writes back and closes
  CdxIndex(const CdxIndex&) = delete;
  CdxIndex& operator=(const CdxIndex&) = delete;

  // The path of the production index of a data file: the data file's name
  // with the extension .cdx in the case of the data file's extension, or the
  // spelling of an existing file that differs from it only in case.
  static std::string ProductionIndexPath(const std::string& data_path);

  // Opens an existing index of a data file with `columns`, whose text is in
  // `page` (DbfFile::code_page(): UPPER and LOWER in the tags' expressions
  // follow it). Without `page`, the code page the header of the data file
  // this is the production index of marks (the file of the same name with
  // the extension .dbf in any case), so that keys read here are the keys
  // Create wrote from that file; unmarked when there is no such file.
  // kBadFormat when the file is no compound index or is damaged
  // (error_text()). A tag whose expressions this layer cannot evaluate is
  // opened all the same, as a tag it leaves as it is (see
  // CdxTag::understood); Reindex then refuses to rebuild the file.
  OpenStatus Open(const std::string& path, ShareMode mode, const ColumnList& columns,
                  std::optional<CodePage> page = std::nullopt);

  // Creates the index with `tags`, replacing any file of that name, and
  // builds every tag from the records of `data` (in its code page). A refusal (a bad tag list,
  // two equal keys for a unique tag) comes before any file is touched; a
  // failure while writing leaves no file.
  CdxBuildResult Create(const std::string& path, ShareMode mode, DbfFile& data,
                        const std::vector<CdxTagSpec>& tags);

  // Writes back what changed and closes. False when the write failed.
  bool Close();
  bool is_open() const { return open_; }
  ShareMode share_mode() const { return mode_; }

  // The tag of that name (without regard to case), or null.
  CdxTag* FindTag(std::string_view name);
  // Every tag, in the order of the tag directory (by name).
  const std::vector<std::unique_ptr<CdxTag>>& tags() const { return tags_; }
  // The tag list as stored, in the same order.
  std::vector<CdxTagSpec> Specs() const;

  // One attempt at the index lock (shared use; granted at once in exclusive
  // use). kFailed also when the check found a damaged file. When only the
  // FoxPro family's byte is refused, this engine's own byte stays taken: the
  // next attempt needs only the other, and other processes of this engine
  // wait behind this one. CancelLock lets it go when the waiter gives up.
  LockStatus Lock(CdxLockKind kind);
  void CancelLock();
  // Releases the lock; with `write_back` (a writing lock) every changed page
  // is written first. False when a write or the release failed.
  bool Unlock(bool write_back = true);
  bool locked() const { return locked_; }
  // The version check of Lock(kChecked), for a caller that holds the file
  // by other means (a freeze): re-reads the header and drops cached pages
  // when another program changed the file.
  bool Refresh();
  // Writes every changed page to the file.
  bool Flush();
  // Flushes and puts the file on disk (fsync). True at once when not open.
  bool Commit();
  // Whether this object wrote to the index since the last Commit (or holds
  // changed pages): in this opening, or in an earlier one whose writes
  // Close handed to the system and never put on disk (an index created or
  // rebuilt, closed and opened again). An index only read needs no Commit.
  bool has_uncommitted_writes() const;

  // Rebuilds every tag from the records of `data` (exclusive use only).
  CdxBuildResult Reindex(DbfFile& data);

  // The most memory the keys of one Create or Reindex take before they are
  // sorted in runs on disk.
  void SetSortMemoryLimit(size_t bytes) { sort_memory_limit_ = bytes; }
  // Sorted runs the last Create or Reindex wrote to disk (0: all in memory).
  size_t last_sort_runs() const { return sort_runs_; }

  const std::string& error_text() const { return error_; }
  PageCache& cache() { return cache_; }

 private:
  // One attempt at both bytes of the index lock of `file`, keeping the own
  // one (`own_held`) when only the other is refused.
  static LockStatus TryLockBytes(File& file, bool* own_held);
  static void UnlockBytes(File& file);
  // The index lock for reading the file at Open, waited for as long as a
  // writer can hold it (another program's single change).
  static LockStatus LockForOpening(File& file);
  bool LoadTags(const ColumnList& columns);
  std::unique_ptr<CdxTag> MakeTag(const std::string& name, uint32_t offset, const CdxHeader& header,
                                  const ColumnList& columns);
  bool ReloadTags();
  // The keys of every tag, sorted by a sorter spilling into `directory`.
  CdxBuildResult CollectEntries(DbfFile& data, const std::string& directory,
                                const std::vector<CdxTagSpec>& specs,
                                std::unique_ptr<CdxKeySorter>* sorter);
  bool BuildFile(const std::vector<CdxTagSpec>& specs, const CdxKeySorter& entries);
  bool Fail(std::string text);
  void Reset();

  PageCache cache_;
  std::unique_ptr<CdxTag> directory_;
  std::vector<std::unique_ptr<CdxTag>> tags_;
  ShareMode mode_ = ShareMode::kShared;
  bool open_ = false;
  bool locked_ = false;
  bool own_lock_held_ = false;
  CodePage code_page_ = CodePage::kUnmarked;  // of a Lock attempt still waiting for the other byte
  size_t sort_memory_limit_ = CdxKeySorter::kDefaultMemoryLimit;
  size_t sort_runs_ = 0;
  std::string error_;
  // An earlier opening's writes were never put on disk (has_uncommitted_writes).
  bool unsynced_earlier_ = false;
};

}  // namespace xbase
