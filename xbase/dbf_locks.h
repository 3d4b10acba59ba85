// The locks of a data file in shared use: record locks and the table lock
// (what a freeze holds). Each is taken on this engine's own bytes and on the
// bytes the FoxPro family locks for the same purpose (lock_offsets.h), so
// that this engine and such a program each wait for the other:
//
//   record n    this engine's byte 2,000,000,000 + n, and the FoxPro
//               family's byte of record n;
//   the table   this engine's freeze byte, and the FoxPro family's append
//               (header) byte and whole-file bytes, so that such a program
//               can neither add a record nor lock one while it is held.
//
// This engine's own bytes are write locks, as they always were. The FoxPro
// family's bytes are taken as read locks: those programs take every lock of
// a data file as a write lock, which a read lock shuts out just as well,
// while read locks never shut each other out, so that processes of this
// engine stand to each other exactly as their own bytes say (a record
// locked by one does not stop another's freeze).
//
// One open file description holds all of a file's locks, and a later lock
// or unlock of a range replaces what that description held there. So the
// whole-file bytes are let go around the record bytes still held, and a
// record let go while the table lock is held keeps its bytes inside the
// whole-file range locked, or the table lock would have a hole.
//
// Limits. In a table without a production index the FoxPro family's record
// byte lies at 0x40000000 plus the record's offset in the file; the
// whole-file range is taken below this engine's share lock byte only
// (1,999,999,999), which covers the records that start in the first
// 926,258,175 bytes of the file, and a record that starts later has no
// FoxPro-family byte. (The share lock byte itself lies in that range, so such
// a program's whole-file lock of a table without a production index fails
// while this engine has the table open.) In a table with a production index
// this engine's own byte of record 13,265,919 and later lies inside the
// FoxPro family's whole-file range, so a freeze of so large a table also
// waits for another process's lock of such a record.
#pragma once

#include <cstdint>
#include <vector>

#include "xbase/file.h"
#include "xbase/lock_offsets.h"

namespace xbase {

class DbfLocks {
 public:
  // Locks through `file`, by the FoxPro family's scheme for a table of this
  // shape. Forgets any lock it knew of (a new opening holds none).
  void Configure(File* file, const FoxProLockScheme& scheme);
  // Forgets every lock (the file was closed, which let them go).
  void Reset();

  // One attempt to lock record n, both bytes or neither.
  LockStatus LockRecord(uint32_t n);
  // Lets go of record n (see above for the table lock held meanwhile).
  bool UnlockRecord(uint32_t n);

  // One attempt at the table lock: this engine's freeze byte, then the
  // FoxPro family's append byte, then its whole-file range. What a refused
  // attempt got stays held, so that the next attempt needs only the rest and
  // other processes of this engine wait behind this one; AbandonTableLock
  // lets go of it when the waiter gives up.
  LockStatus TryLockTable();
  void AbandonTableLock();
  // Lets go of the table lock, keeping the records still locked.
  bool UnlockTable();
  bool table_locked() const { return table_parts_ == kTableParts; }

  const FoxProLockScheme& scheme() const { return scheme_; }

 private:
  static constexpr int kTableParts = 3;

  // The FoxPro family's byte of record n, or a null range when it has none.
  LockRange ForeignRecordByte(uint32_t n) const;
  LockRange ForeignFileRange() const;
  LockStatus TakeTablePart(int part);
  // Unlocks `range` except the bytes of the records still locked.
  bool UnlockAroundRecords(LockRange range);

  File* file_ = nullptr;
  FoxProLockScheme scheme_{false, 0, 0};
  std::vector<uint32_t> records_;  // locked through this object
  int table_parts_ = 0;            // of the table lock, held in order
};

}  // namespace xbase
