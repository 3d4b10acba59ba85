/*
 * Takes and gives back record and table locks through one File, on this engine's bytes and on the
 * FoxPro family's. Configure must come first, since it sets the file and the scheme that gives the
 * ranges. Record bytes and the whole-file range can overlap, so UnlockRecord looks at table_parts_
 * and UnlockTable at records_ before letting bytes go.
 */
#include "xbase/dbf_locks.h"

#include <algorithm>

namespace xbase {

namespace {

// Subtracting after the lower bound test avoids adding offset and length, which could wrap; an
// empty range holds nothing.
bool Inside(uint64_t byte, const LockRange& range) {
  return range.length > 0 && byte >= range.offset && byte - range.offset < range.length;
}

}  // namespace

void DbfLocks::Configure(File* file, const FoxProLockScheme& scheme) {
  file_ = file;
  scheme_ = scheme;
  Reset();
}

void DbfLocks::Reset() {
  records_.clear();
  table_parts_ = 0;
}

LockRange DbfLocks::ForeignRecordByte(uint32_t n) const {
  const LockRange byte = scheme_.Record(n);
  // Without an index, bytes from the share lock offset on are left to this engine, so such a
  // record gets an empty range.
  if (!scheme_.indexed() && byte.offset >= kShareLockOffset)
    return {};
  return byte;
}

LockRange DbfLocks::ForeignFileRange() const {
  LockRange range = scheme_.File();
  if (!scheme_.indexed())
    range.length = std::min<uint64_t>(range.length, kShareLockOffset - range.offset);
  return range;
}

LockStatus DbfLocks::LockRecord(uint32_t n) {
  const LockStatus own = file_->Lock(kRecordLockBase + uint64_t{n}, 1);
  if (own != LockStatus::kGranted)
    return own;
  const LockRange foreign = ForeignRecordByte(n);
  if (foreign.length > 0) {
    const LockStatus theirs = file_->Lock(foreign.offset, foreign.length, LockKind::kRead);
    if (theirs != LockStatus::kGranted) {
      file_->Unlock(kRecordLockBase + uint64_t{n}, 1);
      return theirs;
    }
  }
  records_.push_back(n);
  return LockStatus::kGranted;
}

bool DbfLocks::UnlockRecord(uint32_t n) {
  const auto held = std::find(records_.begin(), records_.end(), n);
  if (held != records_.end())
    records_.erase(held);
  // A partly taken table lock counts as none here, since the whole-file range is its last part.
  const LockRange file = table_locked() ? ForeignFileRange() : LockRange{};
  const uint64_t own = kRecordLockBase + uint64_t{n};
  // Bytes inside the held whole-file range go back to being part of it.
  bool ok = Inside(own, file) ? file_->Lock(own, 1, LockKind::kRead) == LockStatus::kGranted
                              : file_->Unlock(own, 1);
  const LockRange foreign = ForeignRecordByte(n);
  // Inside the range this byte is already read-locked, as the range needs, so it is left alone.
  if (foreign.length > 0 && !Inside(foreign.offset, file))
    ok = file_->Unlock(foreign.offset, foreign.length) && ok;
  return ok;
}

LockStatus DbfLocks::TakeTablePart(int part) {
  switch (part) {
    case 0:
      return file_->Lock(kFreezeLockOffset, 1);
    case 1: {
      const LockRange header = scheme_.Header();
      return file_->Lock(header.offset, header.length, LockKind::kRead);
    }
    default: {
      const LockRange file = ForeignFileRange();
      return file_->Lock(file.offset, file.length, LockKind::kRead);
    }
  }
}

LockStatus DbfLocks::TryLockTable() {
  // Goes on from the first part not yet held: refused at the header, the count stays 1 and the
  // next call starts there.
  while (table_parts_ < kTableParts) {
    const LockStatus status = TakeTablePart(table_parts_);
    if (status != LockStatus::kGranted)
      return status;
    ++table_parts_;
  }
  return LockStatus::kGranted;
}

void DbfLocks::AbandonTableLock() {
  if (table_locked()) {
    UnlockTable();
    return;
  }
  if (table_parts_ > 1) {
    const LockRange header = scheme_.Header();
    file_->Unlock(header.offset, header.length);
  }
  if (table_parts_ > 0)
    file_->Unlock(kFreezeLockOffset, 1);
  table_parts_ = 0;
}

// Sorts the held bytes, since records_ is in locking order, and unlocks the gaps between them: for
// bytes 100 to 109 with 103 and 105 kept, it frees 100 to 102, 104, and 106 to 109.
bool DbfLocks::UnlockAroundRecords(LockRange range) {
  std::vector<uint64_t> keep;
  for (uint32_t n : records_) {
    const LockRange foreign = ForeignRecordByte(n);
    if (foreign.length > 0 && Inside(foreign.offset, range))
      keep.push_back(foreign.offset);
    if (Inside(kRecordLockBase + uint64_t{n}, range))
      keep.push_back(kRecordLockBase + uint64_t{n});
  }
  std::sort(keep.begin(), keep.end());
  bool ok = true;
  uint64_t from = range.offset;
  for (uint64_t byte : keep) {
    if (byte > from)
      ok = file_->Unlock(from, byte - from) && ok;
    from = byte + 1;
  }
  const uint64_t end = range.offset + range.length;
  if (end > from)
    ok = file_->Unlock(from, end - from) && ok;
  return ok;
}

bool DbfLocks::UnlockTable() {
  if (!table_locked()) {
    AbandonTableLock();
    return true;
  }
  bool ok = UnlockAroundRecords(ForeignFileRange());
  const LockRange header = scheme_.Header();
  // `ok` is tested last so that each unlock still runs after a failed one; the count then drops to
  // 0 either way.
  ok = file_->Unlock(header.offset, header.length) && ok;
  ok = file_->Unlock(kFreezeLockOffset, 1) && ok;
  table_parts_ = 0;
  return ok;
}

}  // namespace xbase
