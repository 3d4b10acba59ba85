// Where the byte-range locks of a base lie. Every lock is an
// open-file-description lock, so closing one descriptor of a file never drops
// the locks taken through another.
//
// Two sets of lock bytes are taken in shared use. This engine's own, at
// 1,999,999,999 and up, which every program built on it relies on; and,
// beside them, the bytes the FoxPro family locks for the same purposes
// (FoxPro 2.x and Visual FoxPro, Clipper's and Harbour's DBFCDX drivers, the
// SIx drivers; Harbour calls the scheme DB_DBFLOCK_VFP), so that such a
// program and this engine wait for each other. Those programs use classic
// POSIX record locks on Linux (fcntl F_SETLK); an open-file-description
// lock and a classic lock of the same bytes conflict like two locks of two
// processes, so the engine's locks need no other kind to meet them.
#pragma once

#include <cstdint>

namespace xbase {

// Held by every opener of a data or index file: a read lock by a shared
// opener, a write lock by an exclusive one, so an exclusive opener fails
// while anyone has the file open and a shared opener fails while someone has
// it exclusively. Lies outside the freeze and record lock bytes.
inline constexpr uint32_t kShareLockOffset = 1999999999u;

// The freeze lock byte of a data file: locked while a table is frozen in
// shared use.
inline constexpr uint32_t kFreezeLockOffset = 2000000000u;

// Record lock bytes of a data file: this base plus the record number.
inline constexpr uint32_t kRecordLockBase = 2000000000u;

// The lock byte of an index file taken around every read and change of its
// tags in shared use.
inline constexpr uint32_t kIndexLockOffset = 2000000000u;

// A run of bytes to lock.
struct LockRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The FoxPro family's lock bytes of one data file. Which set a program uses
// depends on whether the table has a production index, as byte 28 of the
// data file's header says:
//
//   with a production index            without one
//   header (append)  0x7FFFFFFE : 1     0x40000000 : 1
//   record n         0x7FFFFFFE - n : 1 0x40000000 + the record's offset : 1
//   whole file       0x77FFFFFF : 0x07FFFFFF (the bytes below the header
//                    byte, over every record byte)
//                                       0x40000001 : 0x3FFFFFFD
//
// and an index file (.cdx, production or not) is locked at 0x7FFFFFFE : 1 for
// every read and change of its tags. Those programs take all of these as
// write locks, except that Harbour takes the index lock for reading as a
// read lock.
class FoxProLockScheme {
 public:
  static constexpr uint64_t kIndexedBase = 0x7FFFFFFEu;
  static constexpr uint64_t kIndexedFileLength = 0x07FFFFFFu;
  static constexpr uint64_t kPlainBase = 0x40000000u;
  static constexpr uint64_t kPlainFileLength = 0x3FFFFFFDu;

  // The index file's lock.
  static constexpr LockRange kIndexLock{kIndexedBase, 1};

  constexpr FoxProLockScheme(bool production_index, uint16_t header_length, uint16_t record_length)
      : indexed_(production_index), header_length_(header_length), record_length_(record_length) {}

  // Held while a record is added, from reading the record count to writing
  // the new one.
  constexpr LockRange Header() const { return {indexed_ ? kIndexedBase : kPlainBase, 1}; }
  // Held while a record is changed (record n, from 1).
  // (Those programs address no more than 0x07FFFFFF records of an indexed
  // table; the byte of a later one lies below the whole-file bytes.)
  constexpr LockRange Record(uint32_t n) const {
    if (indexed_)
      return {n < kIndexedBase ? kIndexedBase - n : 0, 1};
    return {kPlainBase + header_length_ + static_cast<uint64_t>(n - 1) * record_length_, 1};
  }
  // Held while the whole table is changed; covers every record's byte.
  constexpr LockRange File() const {
    if (indexed_)
      return {kIndexedBase - kIndexedFileLength, kIndexedFileLength};
    return {kPlainBase + 1, kPlainFileLength};
  }
  constexpr bool indexed() const { return indexed_; }

 private:
  bool indexed_;
  uint16_t header_length_;
  uint16_t record_length_;
};

}  // namespace xbase
