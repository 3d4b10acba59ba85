// Where the byte-range locks of a base lie. Every lock is an
// open-file-description lock, so closing one descriptor of a file never drops
// the locks taken through another.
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

}  // namespace xbase
