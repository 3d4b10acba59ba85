// The memory the table library's page caches may keep in a roll-up process.
// The library's own rooms suit a program that works on a few tables at
// length; a roll-up reads every table of a base once or twice, in record
// order or in the order of an index, so that small rooms cost it no time and
// keep its memory within tens of megabytes whatever the journal's size.
#pragma once

#include <cstddef>

// Index caches of the process: decoded nodes and page images together, and
// the part of it for images.
inline constexpr size_t kRollUpIndexRoom = size_t{32} << 20;
inline constexpr size_t kRollUpIndexImageRoom = size_t{16} << 20;
// Data files' caches: each file's, and every file's together.
inline constexpr size_t kRollUpDataRoomPerFile = size_t{4} << 20;
inline constexpr size_t kRollUpDataRoom = size_t{8} << 20;

// Sets those rooms for the rest of the process; called before any table is
// opened.
void UseRollUpCacheRooms();
