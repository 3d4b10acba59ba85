/*
 * Caps the memory of the table library's index and data caches, process-wide.
 */
#include "rollup/cache_rooms.h"

#include "xbase/dbf_page_cache.h"
#include "xbase/page_cache.h"

void UseRollUpCacheRooms() {
  xbase::PageCache::SetSharedMemoryLimit(kRollUpIndexRoom, kRollUpIndexImageRoom);
  xbase::DbfPageCache::SetRooms(kRollUpDataRoomPerFile, kRollUpDataRoom);
}
