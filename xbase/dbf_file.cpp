/*
 * Keeps a table of fixed-length records in step with its file through two layers of buffering, a
 * block cache and one run of pending bytes. Open and Create check everything first, then fill the
 * header, which fixes record offsets, cache blocks and the lock scheme. Record calls check the
 * number against the count and turn it into a file offset; writes go to a cached block, the
 * pending run or the file, and reads first push out pending bytes they would touch. Flush hands
 * over the pending run, then changed blocks, then the header, so the count goes last. A failed
 * record write lowers a shared mark, and the count written to the file stops short of it.
 */
#include "xbase/dbf_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "xbase/file_names.h"

namespace xbase {

namespace {

// Size of the user-space write buffer.
constexpr size_t kPendingBytes = 64 * 1024;

// Both ranges are half-open, so neighbours do not overlap: 10 bytes at 100 and 10 bytes at 110
// give 110 < 110, which is false.
bool Overlaps(uint64_t a, uint64_t a_size, uint64_t b, uint64_t b_size) {
  return a < b + b_size && b < a + a_size;
}

// Refuses, before anything is removed, when another opener holds the file
// the new table replaces.
OpenStatus CheckNotInUse(const std::string& path, std::string* why) {
  File probe;
  OpenStatus status = probe.Open(path, ShareMode::kExclusive);
  // Only these two outcomes refuse. A missing file, the usual case for a new table, and other
  // failures pass, and the later create meets them itself.
  if (status == OpenStatus::kInUse || status == OpenStatus::kAccessDenied) {
    *why = path + " is in use";
    return status;
  }
  return OpenStatus::kOpened;
}

// Removes files spelled like `path` in another case, so that the new file
// is the only one its name finds. Refuses while another opener holds one.
OpenStatus RemoveCaseVariants(const std::string& path, std::string* why) {
  std::vector<std::string> variants = CaseVariants(path);
  for (const std::string& variant : variants) {
    // Every variant is probed before the first one is removed, so a refusal here leaves all of
    // them in place.
    OpenStatus status = CheckNotInUse(variant, why);
    if (status != OpenStatus::kOpened) {
      return status;
    }
  }
  for (const std::string& variant : variants) {
    // A name that is already gone counts as removed, since that is the state wanted.
    if (::unlink(variant.c_str()) != 0 && errno != ENOENT) {
      *why = "cannot remove " + variant + ": " + std::strerror(errno);
      return OpenStatus::kAccessDenied;
    }
  }
  return OpenStatus::kOpened;
}

// A FoxPro version byte with memo columns promises a memo file beside the
// table; a table that claims one without it is no table other xBase
// programs can open, and a copy would keep the claim.
bool MemoFileMissing(const DbfHeader& header, const std::string& path) {
  if (header.version != kVersionFoxProMemo) {
    return false;
  }
  // The memo file is looked up without regard to case, so one spelled "fpt" in lower case is found
  // too.
  const std::string memo = ResolvePathIgnoringCase(SiblingWithExtension(path, "FPT"));
  return ::access(memo.c_str(), F_OK) != 0;
}

}  // namespace

DbfFile::~DbfFile() {
  Close();
}

// Drops the buffered bytes without writing them, so a flush has to come first where they matter.
// The error text, the counts and version kept from a refused open, and unsynced_earlier_ are left
// alone, because callers read them after the file is closed.
void DbfFile::Reset() {
  header_ = DbfHeader{};
  read_only_ = false;
  write_buffering_ = false;
  header_dirty_ = false;
  pending_size_ = 0;
  lost_from_ = UINT64_MAX;
  cache_.Release();
  locks_.Reset();
}

// The result is false in every case, so callers can write "return Fail(...)" or "done ||
// Fail(...)". The system's reason is added only when file_ has recorded an error number.
bool DbfFile::Fail(const std::string& what) {
  error_text_ = what;
  int error = file_.last_error();
  if (error != 0) {
    error_text_ += ": ";
    error_text_ += std::strerror(error);
  }
  return false;
}

// A refusal or a lack of memory inside OpenChecked ends with the file closed and the state reset,
// so no half-opened table is left behind.
OpenStatus DbfFile::Open(const std::string& path, ShareMode mode, bool read_only) {
  Close();
  error_text_.clear();
  try {
    OpenStatus status = OpenChecked(path, mode, read_only);
    if (status != OpenStatus::kOpened) {
      CloseFile();
      Reset();
    }
    return status;
  } catch (const std::bad_alloc&) {
    CloseFile();
    Reset();
    error_text_ = "out of memory";
    return OpenStatus::kOutOfMemory;
  }
}

OpenStatus DbfFile::OpenChecked(const std::string& path, ShareMode mode, bool read_only) {
  OpenStatus status = file_.Open(path, mode, read_only);
  if (status != OpenStatus::kOpened) {
    Fail("cannot open " + path);
    return status;
  }
  int64_t size = file_.Size();
  if (size < 0) {
    Fail("cannot size " + path);
    return OpenStatus::kFailed;
  }
  // The header is read in two steps: the fixed prefix gives the header length, which then sizes
  // the read that includes the column descriptors. A short read is passed on with the length
  // really got, for the parser to judge.
  uint8_t prefix[kHeaderPrefixSize];
  int64_t got = file_.ReadAt(0, prefix, sizeof prefix);
  if (got < 0) {
    Fail("cannot read the header of " + path);
    return OpenStatus::kFailed;
  }
  DbfHeader header;
  std::string why;
  if (!ParseHeaderPrefix({prefix, static_cast<size_t>(got)}, &header, &why)) {
    error_text_ = path + " is not a data file: " + why;
    return OpenStatus::kBadFormat;
  }
  // The version is judged before the columns are parsed, since another version may lay out its
  // descriptors differently and would be taken for a malformed file.
  if (!IsReadableVersion(header.version))
    return RefuseOtherVersion(path, header, static_cast<uint64_t>(size));
  if (MemoFileMissing(header, path)) {
    // Refused whatever the safety, like another version: the table is whole,
    // its memo file is what is missing, so it must never be rebuilt empty.
    other_version_ = header.version;
    error_text_ = path + " is not a data file: its memo file is missing";
    return OpenStatus::kOtherVersion;
  }
  std::vector<uint8_t> bytes(header.header_length);
  got = file_.ReadAt(0, bytes.data(), bytes.size());
  if (got < 0) {
    Fail("cannot read the header of " + path);
    return OpenStatus::kFailed;
  }
  if (!ParseColumns({bytes.data(), static_cast<size_t>(got)}, &header, &why) ||
      !CheckFileSize(header, static_cast<uint64_t>(size), &why)) {
    error_text_ = path + " is not a data file: " + why;
    return OpenStatus::kBadFormat;
  }
  // The division drops the end-of-file byte and any partial record: with a header of 97 bytes,
  // records of 20 and a file of 158, 61 / 20 gives 3 records. The lower bound of 1 keeps a record
  // length of 0 from dividing by zero.
  const uint64_t inFile = (static_cast<uint64_t>(size) - header.header_length) /
                          std::max<uint64_t>(header.record_length, 1);
  if (mode == ShareMode::kExclusive && inFile > header.record_count) {
    // Both counts go into members of their own, because header_ is not filled for a refused file
    // and Reset would clear it anyway.
    counted_records_ = header.record_count;
    records_in_file_ = inFile;
    error_text_ = path + " holds records beyond its header's count";
    return OpenStatus::kUncountedRecords;
  }
  // The header is taken over only after every check has passed, and before the cache and the
  // locks, which are configured from it.
  header_ = std::move(header);
  read_only_ = read_only;
  write_buffering_ = mode == ShareMode::kExclusive && !read_only;
  pending_.resize(kPendingBytes);
  cache_.Configure(header_.header_length, header_.record_length);
  ConfigureLocks();
  // The extra byte is for the end-of-file mark that AppendRecord writes together with the record.
  scratch_.resize(header_.record_length + 1u);
  return OpenStatus::kOpened;
}

// A table of another version whose header holds together (its records lie
// inside the file) is another program's table, never "not a data file".
// Its column descriptors are not judged: their layout differs between
// versions.
OpenStatus DbfFile::RefuseOtherVersion(const std::string& path, const DbfHeader& header,
                                       uint64_t size) {
  std::string why;
  if (!CheckFileSize(header, size, &why)) {
    error_text_ = path + " is not a data file: " + why;
    return OpenStatus::kBadFormat;
  }
  other_version_ = header.version;
  char version[8];
  // Two hex digits and an "h", so a version byte of 131 reads as 83h.
  std::snprintf(version, sizeof version, "%02Xh", header.version);
  error_text_ = path + " is a table of " + OtherVersionName(header.version) + " (version byte " +
                version + "), which this program does not read";
  return OpenStatus::kOtherVersion;
}

OpenStatus DbfFile::Create(const std::string& path, const std::vector<ColumnSpec>& columns,
                           bool production_index, ShareMode mode) {
  Close();
  error_text_.clear();
  try {
    DbfHeader header;
    std::string why;
    // The layout is worked out before any existing file is touched, so a bad column list cannot
    // cost the table that would be replaced.
    if (!LayoutHeader(columns, production_index, Today(), &header, &why)) {
      error_text_ = "cannot create " + path + ": " + why;
      return OpenStatus::kFailed;
    }
    // The exact name is probed first, then the other spellings are removed, and only then is the
    // file itself created.
    OpenStatus status = CheckNotInUse(path, &error_text_);
    if (status == OpenStatus::kOpened) {
      status = RemoveCaseVariants(path, &error_text_);
    }
    if (status != OpenStatus::kOpened) {
      return status;
    }
    status = file_.Create(path, mode);
    if (status != OpenStatus::kOpened) {
      Fail("cannot create " + path);
      return status;
    }
    std::vector<uint8_t> bytes = SerializeHeader(header);
    // An empty table is its header followed by the end-of-file byte at the place of record 1; both
    // go out in one write.
    bytes.push_back(kEndOfFileByte);
    if (!file_.WriteAt(0, bytes.data(), bytes.size())) {
      Fail("cannot write the header of " + path);
      CloseFile();
      return OpenStatus::kFailed;
    }
    header_ = std::move(header);
    read_only_ = false;
    write_buffering_ = mode == ShareMode::kExclusive;
    pending_.resize(kPendingBytes);
    cache_.Configure(header_.header_length, header_.record_length);
    ConfigureLocks();
    scratch_.resize(header_.record_length + 1u);
    return OpenStatus::kOpened;
  } catch (const std::bad_alloc&) {
    CloseFile();
    Reset();
    error_text_ = "out of memory";
    return OpenStatus::kOutOfMemory;
  }
}

void DbfFile::CloseFile() {
  // Asked before the close, while file_ can still answer for this opening. The flag stays set over
  // later openings until a Commit succeeds.
  unsynced_earlier_ = unsynced_earlier_ || file_.has_unsynced_writes();
  file_.Close();
}

bool DbfFile::Close() {
  if (!is_open()) {
    return true;
  }
  // The flush has to precede Reset, which forgets the pending bytes. Its failure is reported, but
  // the file is closed all the same.
  bool ok = Flush();
  CloseFile();
  Reset();
  return ok;
}

// Needs n of at least 1, since n - 1 would wrap at 0; callers check this. With a header of 97
// bytes and records of 20, record 3 lies at 97 + 2 * 20 = 137. The product is taken in 64 bits
// because large tables pass the 32-bit range.
uint64_t DbfFile::RecordOffset(uint32_t n) const {
  return header_.header_length + static_cast<uint64_t>(n - 1) * header_.record_length;
}

// The share mode is tested as well as the buffering flag because a table opened read-only in
// exclusive use has buffering off and can still be cached.
bool DbfFile::ReadCaching() const {
  return file_.share_mode() == ShareMode::kExclusive || write_buffering_;
}

bool DbfFile::FlushPending() {
  if (pending_size_ == 0) {
    return true;
  }
  size_t size = pending_size_;
  // The run is given up before the write is tried. If the write fails its bytes are not kept for
  // another attempt; the lost offset is noted instead, which holds down the count in the header.
  pending_size_ = 0;
  if (!file_.WriteAt(pending_offset_, pending_.data(), size)) {
    NoteLostWrite(pending_offset_);
    return Fail("cannot write " + path());
  }
  return true;
}

bool DbfFile::WriteDirtyBlocks() {
  if (!cache_.dirty()) {
    return true;
  }
  // The callback gives the offset of each block that fails, so the loss mark ends at the lowest of
  // them whatever order the cache writes in.
  const bool ok = cache_.WriteDirty([this](uint64_t offset, const char* data, size_t size) {
    if (file_.WriteAt(offset, data, size)) {
      return true;
    }
    NoteLostWrite(offset);
    return false;
  });
  return ok || Fail("cannot write " + path());
}

// Changed blocks can reach the file before the pending run does, as when LoadBlock makes room.
// Without this patch the run would later put older bytes back over them.
void DbfFile::PatchPending(uint64_t offset, const char* data, size_t size) {
  if (pending_size_ == 0 || !Overlaps(offset, size, pending_offset_, pending_size_)) {
    return;
  }
  // Only the shared part is copied. With 100 bytes pending at 1000 and a write of 40 at 1080, from
  // is 1080 and to is 1100, so 20 bytes go to position 80 of the run.
  const uint64_t from = std::max(offset, pending_offset_);
  const uint64_t to = std::min(offset + size, pending_offset_ + pending_size_);
  std::memcpy(pending_.data() + (from - pending_offset_), data + (from - offset), to - from);
}

// Tries the cheapest place first: a cached block, then the pending run, then a new run, and last
// the file itself, when buffering is off or the piece is larger than the buffer.
bool DbfFile::WriteBytes(uint64_t offset, const char* data, size_t size) {
  // A change of records the cache holds stays there until Flush; the write
  // buffer, which may hold an older copy of the same bytes, takes it too.
  if (write_buffering_ && cache_.WriteBack(offset, data, size)) {
    PatchPending(offset, data, size);
    return true;
  }
  cache_.Write(offset, data, size);
  if (write_buffering_) {
    uint64_t pending_end = pending_offset_ + pending_size_;
    // The write must begin inside the run or right at its end, so the run never has a gap.
    // Appending 20-byte records shows it: 21 bytes are pending at 1000, the next 21 come at 1020,
    // overwrite the old end-of-file byte and make the run 41 long.
    if (pending_size_ > 0 && offset >= pending_offset_ && offset <= pending_end &&
        offset + size - pending_offset_ <= kPendingBytes) {
      std::memcpy(pending_.data() + (offset - pending_offset_), data, size);
      // The larger size is kept, so rewriting a record in the middle of the run does not cut off
      // what follows it.
      pending_size_ = std::max<size_t>(pending_size_, offset + size - pending_offset_);
      return true;
    }
    // The new bytes do not join the run, so the old run has to leave the buffer before it is
    // reused or passed by.
    if (!FlushPending()) {
      return false;
    }
    if (size <= kPendingBytes) {
      std::memcpy(pending_.data(), data, size);
      pending_offset_ = offset;
      pending_size_ = size;
      return true;
    }
  } else if (!FlushPending()) {
    return false;
  }
  if (!file_.WriteAt(offset, data, size)) {
    NoteLostWrite(offset);
    return Fail("cannot write " + path());
  }
  return true;
}

void DbfFile::NoteLostWrite(uint64_t offset) {
  lost_from_ = std::min(lost_from_, offset);
}

// Without a lost write the count in memory stands. Otherwise only whole records before both the
// end of the file and the loss count: with a header of 97, records of 20, a file of 300 and a loss
// at 160, (160 - 97) / 20 gives 3. A file that cannot be sized counts as empty.
uint32_t DbfFile::CountOnDisk() {
  if (lost_from_ == UINT64_MAX) {
    return header_.record_count;
  }
  const int64_t size = file_.Size();
  const uint64_t end = std::min<uint64_t>(size < 0 ? 0 : static_cast<uint64_t>(size), lost_from_);
  if (end <= header_.header_length || header_.record_length == 0) {
    return 0;
  }
  const uint64_t whole = (end - header_.header_length) / header_.record_length;
  return static_cast<uint32_t>(std::min<uint64_t>(whole, header_.record_count));
}

// Only the pending run is looked at, not changed cache blocks: callers come here when the cache
// lacks the record or is not in use.
bool DbfFile::ReadBytes(uint64_t offset, char* data, size_t size) {
  if (pending_size_ > 0 && Overlaps(offset, size, pending_offset_, pending_size_) &&
      !FlushPending()) {
    return false;
  }
  if (!file_.ReadFullAt(offset, data, size)) {
    return Fail("cannot read " + path());
  }
  return true;
}

// Reads the block of record n into the page cache; the record's bytes
// there, or null when the read failed or came short of the record.
const char* DbfFile::LoadBlock(uint32_t n) {
  DbfPageCache::Load load = cache_.Prepare(n, header_.record_count);
  if (load.data == nullptr) {
    // Every block, or this one, holds changes: they go to the file first.
    if (!WriteDirtyBlocks()) {
      return nullptr;
    }
    // With the changes written out, blocks can be given up, so the second try may succeed where
    // the first found no room.
    load = cache_.Prepare(n, header_.record_count);
    if (load.data == nullptr) {
      Fail("no room to read " + path());
      return nullptr;
    }
  }
  // The block may cover records still in the pending run; reading it without flushing them would
  // put older bytes into the cache.
  if (pending_size_ > 0 && Overlaps(load.offset, load.size, pending_offset_, pending_size_) &&
      !FlushPending()) {
    // The block was already prepared, so the cache is told that nothing was read into it.
    cache_.Loaded(0);
    return nullptr;
  }
  int64_t got = file_.ReadAt(load.offset, load.data, load.size);
  cache_.Loaded(got > 0 ? static_cast<size_t>(got) : 0);
  // A short read can end before record n, so the record is looked up again rather than assumed to
  // be there.
  const char* record = got > 0 ? cache_.Find(n) : nullptr;
  if (record == nullptr) {
    Fail("cannot read " + path());
  }
  return record;
}

ReadStatus DbfFile::ReadRecords(uint32_t first, uint32_t count, std::span<char> buffer) const {
  const size_t length = header_.record_length;
  if (!is_open() || buffer.size() != size_t{count} * length || holds_unwritten_records()) {
    return ReadStatus::kError;
  }
  if (count == 0) {
    return ReadStatus::kOk;
  }
  // Written as a subtraction because first + count could wrap in 32 bits. With 10 records and
  // first 8, 10 - 8 + 1 leaves 3, so a count of 4 is refused. The test of first before it keeps
  // the subtraction from going below zero.
  if (first == 0 || first > header_.record_count || count > header_.record_count - first + 1) {
    return ReadStatus::kNoSuchRecord;
  }
  return file_.ReadFullAtConcurrently(RecordOffset(first), buffer.data(), buffer.size())
             ? ReadStatus::kOk
             : ReadStatus::kError;
}

void DbfFile::PrefetchRecord(uint32_t n) const {
  if (!is_open() || n == 0 || n > header_.record_count || !ReadCaching()) {
    return;
  }
  const char* cached = cache_.Peek(n);
  if (cached == nullptr) {
    return;
  }
  // The first and the last byte are hinted, which covers a short record that straddles two cache
  // lines.
  __builtin_prefetch(cached);
  __builtin_prefetch(cached + header_.record_length - 1);
}

// Out of line, so that the read of a cached record stays short.
__attribute__((noinline)) ReadStatus DbfFile::ReadMissedRecord(uint32_t n, uint64_t offset,
                                                               std::span<char> buffer) {
  // Its block is not cached, so the file (with the writes still pending)
  // holds the record: it is read alone, or with its block into the cache.
  if (!cache_.Admit(n)) {
    if (!ReadBytes(offset, buffer.data(), buffer.size())) {
      BlankRecord(buffer);
      return ReadStatus::kError;
    }
    return ReadStatus::kOk;
  }
  const char* cached = nullptr;
  // Room for a block may have to be allocated; running out of memory becomes an ordinary read
  // error here instead of leaving ReadRecord as an exception.
  try {
    cached = LoadBlock(n);
  } catch (const std::bad_alloc&) {
    error_text_ = "out of memory reading " + path();
  }
  if (cached == nullptr) {
    BlankRecord(buffer);
    return ReadStatus::kError;
  }
  std::memcpy(buffer.data(), cached, buffer.size());
  return ReadStatus::kOk;
}

ReadStatus DbfFile::ReadRecord(uint32_t n, std::span<char> buffer) {
  if (!is_open() || buffer.size() != header_.record_length) {
    // Each failing path blanks the buffer, so a caller that goes on does not see the previous
    // record's bytes in it.
    BlankRecord(buffer);
    error_text_ = is_open() ? "record buffer of the wrong size" : "data file not open";
    return ReadStatus::kError;
  }
  // An ordinary outcome for a caller walking past the end, so error_text_ is left as it was.
  if (n == 0 || n > header_.record_count) {
    BlankRecord(buffer);
    return ReadStatus::kNoSuchRecord;
  }
  uint64_t offset = RecordOffset(n);
  size_t size = header_.record_length;
  if (ReadCaching()) {
    const char* cached = cache_.Find(n);
    if (cached == nullptr)
      return ReadMissedRecord(n, offset, buffer);
    std::memcpy(buffer.data(), cached, size);
    return ReadStatus::kOk;
  }
  if (!ReadBytes(offset, buffer.data(), size)) {
    BlankRecord(buffer);
    return ReadStatus::kError;
  }
  return ReadStatus::kOk;
}

// Replaces existing records only; a new one has to come through AppendRecord, which moves the
// end-of-file byte and the count. The header is not marked for rewriting, so its date stays as it
// is.
bool DbfFile::WriteRecord(uint32_t n, std::span<const char> record) {
  if (!is_open() || read_only_) {
    return Fail("data file not open for writing");
  }
  if (record.size() != header_.record_length) {
    return Fail("record buffer of the wrong size");
  }
  if (n == 0 || n > header_.record_count) {
    return Fail("no record " + std::to_string(n) + " to write");
  }
  return WriteBytes(RecordOffset(n), record.data(), record.size());
}

bool DbfFile::AppendRecord(std::span<const char> record, uint32_t* number) {
  if (!is_open() || read_only_) {
    return Fail("data file not open for writing");
  }
  if (record.size() != header_.record_length) {
    return Fail("record buffer of the wrong size");
  }
  // One more record would wrap the 32-bit count to 0.
  if (header_.record_count == UINT32_MAX) {
    return Fail("table full");
  }
  uint32_t n = header_.record_count + 1;
  // Record and end-of-file byte are joined so that they go out as one write, the record landing on
  // the old end-of-file byte.
  std::memcpy(scratch_.data(), record.data(), record.size());
  scratch_[record.size()] = static_cast<char>(kEndOfFileByte);
  if (!WriteBytes(RecordOffset(n), scratch_.data(), record.size() + 1)) {
    return false;
  }
  // The count rises only once the bytes are accepted. If they were merely buffered and fail later,
  // CountOnDisk keeps them out of the header.
  header_.record_count = n;
  if (number != nullptr) {
    *number = n;
  }
  return UpdateHeader();
}

void DbfFile::BlankRecord(std::span<char> buffer) const {
  std::fill(buffer.begin(), buffer.end(), ' ');
}

bool DbfFile::IsDeleted(std::span<const char> record) {
  return !record.empty() && record[0] == kDeletedMark;
}

void DbfFile::SetDeleted(std::span<char> record, bool deleted) {
  if (!record.empty()) {
    record[0] = deleted ? kDeletedMark : kLiveMark;
  }
}

bool DbfFile::WriteHeaderPrefix() {
  header_.last_update = Today();
  // After a lost write the header counts only the records that reached the
  // file, so that it never promises records the file does not hold.
  const uint32_t count = header_.record_count;
  // The lowered count is put in just for the encoding and taken back after it, so record numbers
  // in this object do not shift.
  header_.record_count = CountOnDisk();
  EncodeHeaderPrefix(&header_);
  header_.record_count = count;
  header_dirty_ = false;
  // Goes straight to the file: the cache and the pending run hold bytes from the first record on,
  // never the header.
  if (!file_.WriteAt(0, header_.prefix, kHeaderPrefixSize)) {
    return Fail("cannot write the header of " + path());
  }
  return true;
}

bool DbfFile::UpdateHeader() {
  if (!is_open() || read_only_) {
    return Fail("data file not open for writing");
  }
  // With buffering on the header is only marked, so a long run of appends costs one header write
  // at the next Flush.
  header_dirty_ = true;
  return write_buffering_ ? true : WriteHeaderPrefix();
}

bool DbfFile::SetProductionIndex(bool on) {
  header_.production_index = on;
  // The lock scheme depends on this flag, so the locks are set up again whenever it changes.
  ConfigureLocks();
  return UpdateHeader();
}

void DbfFile::ConfigureLocks() {
  locks_.Configure(&file_, FoxProLockScheme(header_.production_index, header_.header_length,
                                            header_.record_length));
}

bool DbfFile::RefreshRecordCount() {
  if (!is_open()) {
    return Fail("data file not open");
  }
  // Our own appends must be in the file's header before it is read back, or the fresh count would
  // leave them out.
  if (!Flush()) {
    return false;
  }
  if (file_.share_mode() == ShareMode::kShared) {
    cache_.Clear();
  }
  uint8_t prefix[kHeaderPrefixSize];
  if (!file_.ReadFullAt(0, prefix, sizeof prefix)) {
    return Fail("cannot read the header of " + path());
  }
  DbfHeader fresh = header_;
  std::string why;
  if (!ParseHeaderPrefix({prefix, sizeof prefix}, &fresh, &why)) {
    return Fail(path() + " is not a data file: " + why);
  }
  // Every record offset and cached block rests on these two lengths, so a change in either cannot
  // be taken over while the table is open.
  if (fresh.header_length != header_.header_length ||
      fresh.record_length != header_.record_length) {
    return Fail(path() + ": header changed under us");
  }
  int64_t size = file_.Size();
  if (size < 0 || !CheckFileSize(fresh, static_cast<uint64_t>(size), &why)) {
    return Fail(path() + ": " + (size < 0 ? "cannot size" : why));
  }
  if (fresh.record_count != header_.record_count) {
    cache_.Clear();
  }
  // The prefix holds no columns, so the known ones are carried over. This comes after the last
  // check, which leaves header_ untouched by any failure above.
  fresh.columns = std::move(header_.columns);
  header_ = std::move(fresh);
  return true;
}

bool DbfFile::TakeUncountedRecords() {
  if (!Flush())
    return false;
  const int64_t size = file_.Size();
  if (size < 0)
    return Fail("cannot size " + path());
  // The smaller of file size and header length is subtracted, so a file shorter than its header
  // gives 0 records instead of wrapping.
  const uint64_t whole = (static_cast<uint64_t>(size) -
                          std::min<uint64_t>(static_cast<uint64_t>(size), header_.header_length)) /
                         std::max<uint64_t>(header_.record_length, 1);
  if (whole > header_.record_count) {
    // The cap stays one below the count at which AppendRecord reports a full table. The header is
    // not marked here; the new count goes out with the next header rewrite.
    header_.record_count = static_cast<uint32_t>(std::min<uint64_t>(whole, UINT32_MAX - 1));
    cache_.Clear();
  }
  return true;
}

bool DbfFile::Pack() {
  if (!is_open() || read_only_) {
    return Fail("data file not open for writing");
  }
  if (!Flush()) {
    return false;
  }
  bool buffering = write_buffering_;
  // This also turns on cached reading in shared use, through ReadCaching.
  write_buffering_ = true;  // the pass reads and writes sequentially
  cache_.Clear();
  std::vector<char> record(header_.record_length);
  uint32_t kept = 0;
  bool ok = true;
  for (uint32_t n = 1; ok && n <= header_.record_count; ++n) {
    ok = ReadRecord(n, record) == ReadStatus::kOk;
    if (ok && !IsDeleted(record)) {
      ++kept;
      // Records move down over the deleted ones: with 2 and 4 of five deleted, 3 goes to place 2
      // and 5 to place 3. As kept never passes n, no unread record is overwritten, and records
      // before the first deleted one need no write.
      ok = kept == n || WriteBytes(RecordOffset(kept), record.data(), record.size());
    }
  }
  if (ok) {
    char end = static_cast<char>(kEndOfFileByte);
    header_.record_count = kept;
    header_dirty_ = true;
    uint64_t end_offset = RecordOffset(kept + 1);
    // Records, end-of-file byte and the smaller count are handed over before the cut, so a failed
    // write leaves the file at its old length. With 3 records of 20 kept after a header of 97, the
    // byte lies at 157 and the file ends at 158.
    ok = WriteBytes(end_offset, &end, 1) && Flush();
    ok = ok && (file_.Truncate(end_offset + 1) || Fail("cannot cut " + path()));
  }
  cache_.Clear();
  write_buffering_ = buffering;
  return ok;
}

bool DbfFile::Zap() {
  if (!is_open() || read_only_) {
    return Fail("data file not open for writing");
  }
  bool buffering = write_buffering_;
  // What is buffered belongs to the old file and has to reach it before the replacement; a failure
  // here skips all the later steps.
  bool ok = SetWriteBuffering(false);
  cache_.Clear();
  // The empty table is a new file with the same header, renamed over the
  // old one (held until then): another name of the old file keeps its
  // records.
  const uint64_t first = header_.header_length;
  std::vector<char> header(first + 1);
  // The header is copied as bytes from the file, so the column descriptors carry over unchanged.
  ok = ok && (file_.ReadFullAt(0, header.data(), first) || Fail("cannot read " + path()));
  header[first] = static_cast<char>(kEndOfFileByte);
  File fresh;
  ok = ok && (fresh.Replace(path(), file_.share_mode(), {header.data(), header.size()}) ==
                  OpenStatus::kOpened ||
              Fail("cannot replace " + path()));
  if (ok) {
    file_ = std::move(fresh);
    // Losses in the old file say nothing about the new one, and the mark would otherwise go on
    // limiting its count.
    lost_from_ = UINT64_MAX;
    header_.record_count = 0;
    ok = WriteHeaderPrefix();
  }
  write_buffering_ = buffering;
  return ok;
}

bool DbfFile::SetWriteBuffering(bool on) {
  bool ok = on || Flush();
  write_buffering_ = on;
  if (file_.share_mode() == ShareMode::kShared) {
    // Clearing the cache would drop changed blocks, so they are written first. The call stands
    // before "&& ok" so that it runs even when the flush above failed.
    ok = WriteDirtyBlocks() && ok;
    cache_.Clear();  // others may change records while we do not hold them
  }
  return ok;
}

bool DbfFile::Flush() {
  if (!is_open()) {
    return true;
  }
  // A failure returns before the header is written and leaves it marked, so a later Flush can
  // still write it with the count CountOnDisk allows.
  if (!FlushPending() || !WriteDirtyBlocks()) {
    return false;
  }
  return header_dirty_ ? WriteHeaderPrefix() : true;
}

bool DbfFile::SetCacheLimit(size_t bytes) {
  // The limit changes only once the changed blocks are in the file; after a failure the old limit
  // stays.
  const bool ok = WriteDirtyBlocks();
  if (ok) {
    cache_.SetLimit(bytes);
  }
  return ok;
}

bool DbfFile::Commit() {
  if (!Flush()) {
    return false;
  }
  if (!file_.Commit()) {
    return Fail("cannot commit " + path());
  }
  // Cleared only after the sync has succeeded, so a failed Commit still reports uncommitted
  // writes.
  unsynced_earlier_ = false;
  return true;
}

bool DbfFile::has_uncommitted_writes() const {
  return unsynced_earlier_ || file_.has_unsynced_writes() || holds_unwritten_records() ||
         header_dirty_;
}

}  // namespace xbase
