/*
 * Opens, creates, rebuilds, locks and writes back a compound index file whose pages live in one
 * page cache. Opening walks the tag directory, a tree whose keys are tag names and whose record
 * numbers are header offsets, and makes a tag object from each entry. Creating and re-indexing
 * share one path: keys are collected and sorted, unique tags are checked, and then the trees and
 * headers are written to a new file and the tags pointed at them. The tags work on the shared
 * cache, so they are dropped before the file is detached from it. In shared use the lock brackets
 * the work: taking it can refresh stale pages, and releasing it writes changes back first.
 */
#include "xbase/cdx_index.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <utility>

#include "xbase/cdx_key_collector.h"
#include "xbase/dbf_header.h"
#include "xbase/file_names.h"
#include "xbase/lock_offsets.h"
#include "xbase/lock_retry.h"

namespace xbase {

namespace {

// LoadTags tests this after adding a tag, so a directory of 4096 tags still opens and the 4097th
// entry is refused.
constexpr size_t kMaxTags = 4096;
// As long as the engine waits for the index lock.
constexpr auto kOpenLockWait = std::chrono::seconds(120);
// The directory is a tree like those of the tags, with blank-padded names as keys. LoadTags and
// BuildFile must use the same format, or names written by one would not be read by the other.
const CdxKeyFormat kDirectoryFormat{kCdxTagNameLength, ' '};

// Key bytes carry no terminator, so the length is given explicitly. Padding is then cut: "CODE"
// followed by blanks or zero bytes gives "CODE".
std::string TagNameOf(const uint8_t* key) {
  std::string name(reinterpret_cast<const char*>(key), kCdxTagNameLength);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
    name.pop_back();
  return name;
}

// Resizing would also cut a longer name, so Create refuses such names before any of them becomes a
// directory key.
std::string PaddedName(const std::string& name) {
  std::string padded = name;
  padded.resize(kCdxTagNameLength, ' ');
  return padded;
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes above 127 can be as plain char.
std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Trailing bytes a leaf may drop: blanks of character keys, zeros of the
// encoded numbers and dates.
uint8_t FillFor(ValueType type) {
  return type == ValueType::kNumeric || type == ValueType::kDate ? 0 : ' ';
}

// The code page that the header of the data file of the production index
// at `index_path` marks.
CodePage CodePageOfDataFile(const std::string& index_path) {
  // For "stock.cdx" this looks for "stock.dbf" beside it, in any spelling of case, and reads a
  // single byte of its header.
  const std::string data_path = ResolvePathIgnoringCase(SiblingWithExtension(index_path, "dbf"));
  uint8_t mark = 0;
  if (!PeekFileBytes(data_path, kCodePageMarkOffset, &mark, 1))
    return CodePage::kUnmarked;
  return CodePageOfMark(mark);
}

// A bare file name has an empty parent path, so "stock.cdx" gives "." and "data/stock.cdx" gives
// "data". The result is where the sorter may put its temporary file.
std::string DirectoryOf(const std::string& path) {
  const std::string directory = std::filesystem::path(path).parent_path().string();
  return directory.empty() ? "." : directory;
}

}  // namespace

CdxIndex::CdxIndex() = default;

CdxIndex::~CdxIndex() {
  // The result is dropped here; a caller that must know whether the last pages were written calls
  // Close itself.
  Close();
}

std::string CdxIndex::ProductionIndexPath(const std::string& data_path) {
  return ResolvePathIgnoringCase(SiblingWithExtension(data_path, "cdx"));
}

// Returning false lets a bool method record the reason and leave in one statement. Methods with
// another result type call this and then return their own value.
bool CdxIndex::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

// Drops everything without writing back, so Close writes first, while failed openings and builds
// come here directly. It leaves error_ alone, so the reason for a failure survives.
void CdxIndex::Reset() {
  tags_.clear();
  directory_.reset();
  File file = cache_.Detach();
  // The file object ends with this method, and its record of unsynced writes with it, so that is
  // carried over here for a later Commit.
  unsynced_earlier_ = unsynced_earlier_ || file.has_unsynced_writes();
  if ((locked_ || own_lock_held_) && mode_ == ShareMode::kShared)
    UnlockBytes(file);
  open_ = false;
  locked_ = false;
  own_lock_held_ = false;
}

OpenStatus CdxIndex::Open(const std::string& path, ShareMode mode, const ColumnList& columns,
                          std::optional<CodePage> page) {
  Close();
  error_.clear();
  // Must be set before LoadTags, since MakeTag parses the expressions with it.
  code_page_ = page ? *page : CodePageOfDataFile(path);
  File file;
  const OpenStatus status = file.Open(path, mode);
  if (status != OpenStatus::kOpened) {
    error_ = "cannot open " + path;
    return status;
  }
  mode_ = mode;
  // In shared use another program may be writing pages back right now: the
  // directory, the headers and the roots are read under the index lock, or
  // a half-written change would read as a damaged file.
  if (mode == ShareMode::kShared) {
    const LockStatus locked = LockForOpening(file);
    if (locked != LockStatus::kGranted) {
      error_ = "cannot lock " + path;
      return locked == LockStatus::kHeldByAnother ? OpenStatus::kInUse : OpenStatus::kFailed;
    }
    // From here on Reset knows that the lock is held, so the failure returns below release it.
    locked_ = true;
  }
  std::string why;
  if (!cache_.Attach(std::move(file), &why)) {
    error_ = path + ": " + why;
    Reset();
    return OpenStatus::kBadFormat;
  }
  open_ = true;
  if (!LoadTags(columns)) {
    const std::string text = path + ": " + error_;
    Reset();
    error_ = text;
    return OpenStatus::kBadFormat;
  }
  // Opening changed no page, so there is nothing to write back.
  if (locked_)
    Unlock(false);
  return OpenStatus::kOpened;
}

// On a refusal of the second byte `own_held` stays true, and the next call goes straight to that
// byte. Example: the first call gets our byte and finds the other held; the second call tries the
// other one only. A failure, unlike a refusal, gives our byte back, as no further try is expected.
LockStatus CdxIndex::TryLockBytes(File& file, bool* own_held) {
  if (!*own_held) {
    const LockStatus own = file.Lock(kIndexLockOffset, 1, LockKind::kWrite);
    if (own != LockStatus::kGranted)
      return own;
    *own_held = true;
  }
  const LockRange theirs = FoxProLockScheme::kIndexLock;
  const LockStatus status = file.Lock(theirs.offset, theirs.length, LockKind::kWrite);
  if (status == LockStatus::kFailed) {
    file.Unlock(kIndexLockOffset, 1);
    *own_held = false;
  }
  return status;
}

// Released in the reverse order of taking: a process of this engine that gets our byte next no
// longer finds the other one held by us.
void CdxIndex::UnlockBytes(File& file) {
  const LockRange theirs = FoxProLockScheme::kIndexLock;
  file.Unlock(theirs.offset, theirs.length);
  file.Unlock(kIndexLockOffset, 1);
}

LockStatus CdxIndex::LockForOpening(File& file) {
  LockRetry retry(kOpenLockWait);
  // Kept across the tries, so that this opening holds its place in front of other processes of
  // this engine.
  bool own_held = false;
  for (;;) {
    const LockStatus status = TryLockBytes(file, &own_held);
    if (status == LockStatus::kHeldByAnother && retry.PauseBeforeNextTry())
      continue;
    // The wait ran out with our byte taken. `own_held` is local, so nobody could release the byte
    // after this return.
    if (status != LockStatus::kGranted && own_held)
      file.Unlock(kIndexLockOffset, 1);
    return status;
  }
}

bool CdxIndex::LoadTags(const ColumnList& columns) {
  tags_.clear();
  directory_ = std::make_unique<CdxTag>(&cache_, "directory", 0, kDirectoryFormat);
  if (!directory_->Load() || !directory_->Top())
    return Fail(directory_->error());
  // Offset 0 is the directory's own header, and two tags on one header would change the same tree
  // behind each other's back. Refusing a repeated offset also ends a walk that comes round to an
  // entry already seen.
  std::set<uint32_t> headers;
  while (!directory_->eof()) {
    const std::string name = TagNameOf(directory_->current_key());
    const auto offset = static_cast<uint32_t>(directory_->current_record());
    if (offset == 0 || !headers.insert(offset).second) {
      return Fail("tag " + name + ": header shared with another tag");
    }
    CdxHeader* header = nullptr;
    std::string why;
    if (!cache_.Header(offset, &header, &why))
      return Fail("tag " + name + ": " + why);
    auto tag = MakeTag(name, offset, *header, columns);
    // Tags that are not understood are loaded as well: a header that cannot be loaded fails the
    // opening, while an expression that cannot be parsed does not.
    if (!tag->Load())
      return Fail(tag->error());
    tags_.push_back(std::move(tag));
    if (tags_.size() > kMaxTags)
      return Fail("more tags than an index holds");
    // Skip succeeds at the last entry too; a move of 0 is what tells that there was no next one.
    int64_t moved = 0;
    if (!directory_->Skip(1, &moved))
      return Fail(directory_->error());
    if (moved == 0)
      break;
  }
  return true;
}

// A tag of the header at `offset`. One whose expressions do not parse, or
// give keys of another length than the header's, is kept as a tag this
// layer does not understand: its file stays readable, and it stays as it is.
std::unique_ptr<CdxTag> CdxIndex::MakeTag(const std::string& name, uint32_t offset,
                                          const CdxHeader& header, const ColumnList& columns) {
  // An empty `why` at the end means the tag is understood. For example, an expression giving
  // 8-byte keys under a header that says 10 sets it, as keys computed here would not fit the tree.
  std::string why;
  ParseError parse_error;
  auto key = Expression::Parse(header.key_expression, columns, &parse_error, code_page_);
  std::unique_ptr<Expression> filter;
  if (key == nullptr) {
    why = "key expression \"" + header.key_expression + "\" not understood: " + parse_error.message;
  } else if (key->KeyLength() != header.key_length) {
    why = "key expression \"" + header.key_expression + "\" gives keys of " +
          std::to_string(key->KeyLength()) + " bytes, the tag holds " +
          std::to_string(header.key_length);
  } else if (!header.filter_expression.empty()) {
    filter = Expression::Parse(header.filter_expression, columns, &parse_error, code_page_);
    if (filter == nullptr || filter->ResultType() != ValueType::kLogical) {
      why = "FOR expression \"" + header.filter_expression + "\" not understood";
    }
  }
  // `key` may be null when `why` is set, so it is looked at only after that test.
  const uint8_t fill = why.empty() ? FillFor(key->ResultType()) : ' ';
  auto tag = std::make_unique<CdxTag>(&cache_, name, offset, CdxKeyFormat{header.key_length, fill});
  // The stored texts are kept in both cases, so Specs can report tags that are not understood.
  tag->SetTexts(header.key_expression, header.filter_expression);
  if (why.empty()) {
    tag->SetExpressions(std::move(key), std::move(filter));
  } else {
    tag->SetNotUnderstood("tag " + name + ": " + why);
  }
  return tag;
}

// Loads the existing tag objects again instead of making new ones, so pointers handed out by
// FindTag stay valid across a refresh.
bool CdxIndex::ReloadTags() {
  if (!directory_->Load())
    return Fail(directory_->error());
  for (auto& tag : tags_) {
    if (!tag->Load())
      return Fail(tag->error());
  }
  return true;
}

// The index keeps ownership; the pointer is good until the tags are dropped by Close, a new Open
// or a new Create.
CdxTag* CdxIndex::FindTag(std::string_view name) {
  for (auto& tag : tags_) {
    if (SameNameIgnoringCase(tag->name(), name))
      return tag.get();
  }
  return nullptr;
}

// Entry t describes tags_[t]. CollectEntries and BuildFile index both lists with one number, so
// the order must not be changed in between.
std::vector<CdxTagSpec> CdxIndex::Specs() const {
  std::vector<CdxTagSpec> specs;
  for (const auto& tag : tags_) {
    CdxTagSpec spec;
    spec.name = tag->name();
    spec.key_expression = tag->key_text();
    spec.filter = tag->filter_text();
    spec.unique = tag->unique();
    spec.descending = tag->descending();
    specs.push_back(std::move(spec));
  }
  return specs;
}

CdxBuildResult CdxIndex::Create(const std::string& path, ShareMode mode, DbfFile& data,
                                const std::vector<CdxTagSpec>& tags) {
  Close();
  error_.clear();
  code_page_ = data.code_page();
  std::vector<CdxTagSpec> specs = tags;
  // Done before the sort, so that "code" and "CODE" become neighbours and the comparison with
  // specs[i - 1] finds the repetition.
  for (auto& spec : specs)
    spec.name = Upper(spec.name);
  // Comparing padded names gives the byte order of the directory keys, so tags_ has the same order
  // here as after a later Open.
  std::sort(specs.begin(), specs.end(), [](const CdxTagSpec& a, const CdxTagSpec& b) {
    return PaddedName(a.name) < PaddedName(b.name);
  });
  for (size_t i = 0; i < specs.size(); ++i) {
    const CdxTagSpec& spec = specs[i];
    if (spec.name.empty() || spec.name.size() > static_cast<size_t>(kCdxTagNameLength) ||
        (i > 0 && spec.name == specs[i - 1].name)) {
      Fail("tag name \"" + spec.name + "\" is empty, too long or repeated");
      // The index is not open yet, so a later Close returns at once and would leave these tags in
      // place, and the next Create would add its own behind them. The other refusals before the
      // file is attached clear them for the same reason.
      tags_.clear();
      return CdxBuildResult::kError;
    }
    ParseError parse_error;
    auto key = Expression::Parse(spec.key_expression, data.columns(), &parse_error, code_page_);
    if (key == nullptr || key->KeyLength() < 1 || key->KeyLength() > kCdxMaxKeyLength) {
      Fail("tag " + spec.name + ": key expression \"" + spec.key_expression +
           "\": " + (key == nullptr ? parse_error.message : "key length out of range"));
      tags_.clear();
      return CdxBuildResult::kError;
    }
    std::unique_ptr<Expression> filter;
    if (!spec.filter.empty()) {
      filter = Expression::Parse(spec.filter, data.columns(), &parse_error, code_page_);
      if (filter == nullptr || filter->ResultType() != ValueType::kLogical) {
        Fail("tag " + spec.name + ": FOR expression \"" + spec.filter +
             "\" is no logical expression");
        tags_.clear();
        return CdxBuildResult::kError;
      }
    }
    // Length and type are read before `key` is moved into the tag below.
    const CdxKeyFormat format{key->KeyLength(), FillFor(key->ResultType())};
    // Offset 0 is provisional: the header has no place yet, and BuildFile relocates the tag once
    // it has one.
    auto tag = std::make_unique<CdxTag>(&cache_, spec.name, 0, format);
    tag->SetExpressions(std::move(key), std::move(filter));
    tag->SetTexts(spec.key_expression, spec.filter);
    tags_.push_back(std::move(tag));
  }
  std::unique_ptr<CdxKeySorter> entries;
  // Runs before the file is created, so a duplicate key or a failed read leaves an existing index
  // of that name untouched.
  const CdxBuildResult collected = CollectEntries(data, DirectoryOf(path), specs, &entries);
  if (collected != CdxBuildResult::kDone) {
    tags_.clear();
    return collected;
  }
  File file;
  if (file.Create(path, mode) != OpenStatus::kOpened) {
    tags_.clear();
    Fail("cannot create " + path);
    return CdxBuildResult::kError;
  }
  mode_ = mode;
  std::string why;
  cache_.AttachNew(std::move(file), &why);
  open_ = true;
  if (!BuildFile(specs, *entries)) {
    const std::string text = error_;
    // Reset and not Close, which would write the half-built pages back. It also lets go of the
    // file before its name is removed.
    Reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    error_ = text;
    return CdxBuildResult::kError;
  }
  return CdxBuildResult::kDone;
}

// One pass over the data feeds all tags, and number t means the same tag in `specs`, in tags_ and
// in the sorter. The sorter is handed to the caller because BuildFile reads the sorted keys again.
CdxBuildResult CdxIndex::CollectEntries(DbfFile& data, const std::string& directory,
                                        const std::vector<CdxTagSpec>& specs,
                                        std::unique_ptr<CdxKeySorter>* sorter) {
  std::vector<int> key_lengths;
  for (const auto& tag : tags_)
    key_lengths.push_back(tag->key_length());
  *sorter = std::make_unique<CdxKeySorter>(key_lengths, directory, sort_memory_limit_);
  CdxKeySorter& entries = **sorter;
  std::vector<const CdxTag*> tags;
  for (const auto& tag : tags_)
    tags.push_back(tag.get());
  std::string why;
  const bool collected = CollectCdxKeys(data, tags, &entries, &why);
  sort_runs_ = entries.total_runs();
  if (!collected) {
    Fail(why);
    return CdxBuildResult::kError;
  }
  if (!entries.Finish()) {
    Fail(entries.error());
    return CdxBuildResult::kError;
  }
  // Sorting has put equal keys side by side, so comparing neighbours is enough: keys A, B, B in a
  // unique tag give kDuplicate. Tags that are not unique skip this extra reading.
  for (size_t t = 0; t < tags_.size(); ++t) {
    if (!specs[t].unique)
      continue;
    bool repeated = false;
    if (!FindRepeatedKey(*entries.Read(t), tags_[t]->key_length(), &repeated, &why)) {
      Fail(why);
      return CdxBuildResult::kError;
    }
    if (repeated) {
      Fail("tag " + tags_[t]->name() + ": two records with one key in a unique tag");
      return CdxBuildResult::kDuplicate;
    }
  }
  return CdxBuildResult::kDone;
}

// Expects a cache just attached to a new file, and tags_ in the order of `specs`. On failure the
// file is incomplete, and the caller decides what becomes of it.
bool CdxIndex::BuildFile(const std::vector<CdxTagSpec>& specs, const CdxKeySorter& entries) {
  std::vector<uint32_t> headers;
  // Directory entries hold header offsets, so the headers get their places before the directory
  // tree is built. With three tags, three runs of two pages are set aside ahead of the first tree.
  for (size_t t = 0; t < specs.size(); ++t)
    headers.push_back(cache_.AllocateRun(2));
  CdxEntries names;
  names.key_length = kCdxTagNameLength;
  for (size_t t = 0; t < specs.size(); ++t) {
    names.Add(reinterpret_cast<const uint8_t*>(PaddedName(specs[t].name).data()), headers[t]);
  }
  SortCdxEntries(&names);  // the directory is ordered by name, whatever order the tags are in
  std::string why;
  uint32_t root = 0;
  if (!BuildCdxTree(&cache_, kDirectoryFormat, names, &root, &why))
    return Fail(why);
  // Stored at once, because `root` is reused for the tags' trees below. The header is changed in
  // place, so it has to be marked for WriteBack to write it.
  cache_.directory().root = root;
  cache_.MarkHeaderDirty(0);
  for (size_t t = 0; t < specs.size(); ++t) {
    if (!BuildCdxTree(&cache_, tags_[t]->format(), *entries.Read(t), &root, &why))
      return Fail(why);
    CdxHeader header;
    header.root = root;
    header.key_length = static_cast<uint16_t>(tags_[t]->key_length());
    header.options = static_cast<uint8_t>(kCdxOptionCompact | kCdxOptionCompound |
                                          (specs[t].unique ? kCdxOptionUnique : 0));
    header.descending = specs[t].descending;
    header.key_expression = specs[t].key_expression;
    header.filter_expression = specs[t].filter;
    cache_.PutHeader(headers[t], header);
  }
  // The trees went straight to the file as they were built; the headers that hold their roots are
  // written back before the tags are loaded.
  if (!cache_.WriteBack(&why))
    return Fail(why);
  directory_ = std::make_unique<CdxTag>(&cache_, "directory", 0, kDirectoryFormat);
  if (!directory_->Load())
    return Fail(directory_->error());
  for (size_t t = 0; t < specs.size(); ++t) {
    // Tags from Create still have offset 0 and tags from Reindex the offset in the old file, so
    // both must move before Load reads a header.
    tags_[t]->Relocate(headers[t]);
    if (!tags_[t]->Load())
      return Fail(tags_[t]->error());
  }
  return true;
}

CdxBuildResult CdxIndex::Reindex(DbfFile& data) {
  error_.clear();
  if (!open_) {
    Fail("index not open");
    return CdxBuildResult::kError;
  }
  if (mode_ != ShareMode::kExclusive) {
    Fail("re-indexing needs exclusive use");
    return CdxBuildResult::kError;
  }
  // A tag whose keys cannot be computed would be lost: the file stays.
  for (const auto& tag : tags_) {
    if (!tag->understood()) {
      Fail(tag->why_not_understood() + "; the index is not rebuilt");
      return CdxBuildResult::kError;
    }
  }
  // Taken from the tags in memory, so texts, uniqueness and direction carry over to the new
  // headers unchanged.
  const std::vector<CdxTagSpec> specs = Specs();
  std::unique_ptr<CdxKeySorter> entries;
  const CdxBuildResult collected =
      CollectEntries(data, DirectoryOf(cache_.file().path()), specs, &entries);
  // The old file is still attached and unchanged here, so a duplicate key or a read error leaves
  // the index usable.
  if (collected != CdxBuildResult::kDone)
    return collected;
  // The tags are built into a new file renamed over the old one, which is
  // held until then: another name of the old file keeps its bytes.
  File old = cache_.Detach();
  File file;
  if (file.Replace(old.path(), mode_) != OpenStatus::kOpened) {
    Fail("cannot replace the index file " + old.path());
    // The old file was detached for the exchange and goes back into the cache, so the index stays
    // open on it.
    cache_.Attach(std::move(old), nullptr);
    return CdxBuildResult::kError;
  }
  std::string why;
  cache_.AttachNew(std::move(file), &why);
  return BuildFile(specs, *entries) ? CdxBuildResult::kDone : CdxBuildResult::kError;
}

// Pages are written before Reset releases the lock, so others do not read them too early. The
// index is closed even when the write fails; the result and error_ then tell of it.
bool CdxIndex::Close() {
  if (!open_)
    return true;
  std::string why;
  const bool ok = cache_.WriteBack(&why);
  if (!ok)
    error_ = why;
  Reset();
  return ok;
}

LockStatus CdxIndex::Lock(CdxLockKind kind) {
  if (!open_) {
    Fail("index not open");
    return LockStatus::kFailed;
  }
  if (mode_ == ShareMode::kExclusive) {
    // No bytes are locked, but the flag is set all the same, because Unlock writes back only when
    // it is.
    locked_ = true;
    return LockStatus::kGranted;
  }
  // Locks are not counted: a second call while locked takes nothing more, and one Unlock releases
  // it. With kChecked the version is still checked.
  if (!locked_) {
    const LockStatus status = TryLockBytes(cache_.file(), &own_lock_held_);
    if (status != LockStatus::kGranted) {
      if (status == LockStatus::kFailed)
        Fail("cannot lock the index file");
      return status;
    }
    // locked_ now stands for both bytes; this flag means only that ours is held while the other is
    // awaited.
    own_lock_held_ = false;
    locked_ = true;
  }
  if (kind == CdxLockKind::kChecked && !Refresh()) {
    // After a failed check the caller holds nothing and need not call Unlock, even if the lock was
    // held before this call.
    UnlockBytes(cache_.file());
    locked_ = false;
    return LockStatus::kFailed;
  }
  return LockStatus::kGranted;
}

void CdxIndex::CancelLock() {
  // Does nothing to a lock fully held: that one is released by Unlock.
  if (own_lock_held_ && !locked_ && mode_ == ShareMode::kShared)
    cache_.file().Unlock(kIndexLockOffset, 1);
  own_lock_held_ = false;
}

bool CdxIndex::Unlock(bool write_back) {
  if (!open_ || !locked_)
    return true;
  bool ok = true;
  std::string why;
  // Written while the lock is still held. A failed write is remembered in `ok` but does not keep
  // the lock from being released, so other programs are not left waiting.
  if (write_back && !cache_.WriteBack(&why))
    ok = Fail(why);
  const LockRange theirs = FoxProLockScheme::kIndexLock;
  if (mode_ == ShareMode::kShared && (!cache_.file().Unlock(theirs.offset, theirs.length) ||
                                      !cache_.file().Unlock(kIndexLockOffset, 1))) {
    ok = Fail("cannot unlock the index file");
  }
  locked_ = false;
  return ok;
}

bool CdxIndex::Refresh() {
  if (!open_)
    return Fail("index not open");
  // A changed version drops the cached pages, and unwritten changes would be lost with them, so
  // they are refused up front.
  if (cache_.dirty())
    return Fail("refresh with changes not yet written");
  bool changed = false;
  std::string why;
  if (!cache_.CheckVersion(&changed, &why))
    return Fail(why);
  // With an unchanged version the cached pages and tags are still good, and nothing is loaded
  // again.
  return !changed || ReloadTags();
}

bool CdxIndex::Flush() {
  if (!open_)
    return true;
  std::string why;
  return cache_.WriteBack(&why) || Fail(why);
}

bool CdxIndex::Commit() {
  if (!open_)
    return true;
  // Syncing covers only what the file has been given, so changed pages must leave the cache first.
  if (!Flush())
    return false;
  if (!cache_.file().Commit())
    return Fail("cannot commit " + cache_.file().path());
  // Cleared only after a successful sync, so a failed Commit can be tried again and
  // has_uncommitted_writes still reports it.
  unsynced_earlier_ = false;
  return true;
}

bool CdxIndex::has_uncommitted_writes() const {
  // unsynced_earlier_ counts even while closed, as it outlives the file object; the file itself is
  // asked only while the index is open.
  return unsynced_earlier_ || (open_ && (cache_.file().has_unsynced_writes() || cache_.dirty()));
}

}  // namespace xbase
