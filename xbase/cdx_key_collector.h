// Collecting the keys of the tags of an index build from the records of a
// data file, side by side on a few threads (runtime/parallel_tasks.h).
//
// The records are read in stretches of the sorter's part size, each by a
// task with a descriptor and a buffer of its own, straight from the file;
// each stretch's keys go to the sorter as one part (cdx_key_sorter.h), so
// the build keeps within the sorter's bound however many tasks run, and a
// tag reads back the same as when its keys were added record by record.
// The tags' expressions are only evaluated, never changed, so the tasks
// share them.
#pragma once

#include <string>
#include <vector>

#include "xbase/cdx_key_sorter.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"

namespace xbase {

// Adds to `sorter` the key of every record of `data` in every tag of
// `tags` that lists it (CdxTag::KeyOf), tag t of the sorter for tags[t].
// What `data` has buffered is flushed first. False with `error` set when a
// record cannot be read (the first such record is named) or the sorter
// fails; the sorter is then of no further use.
bool CollectCdxKeys(DbfFile& data, const std::vector<const CdxTag*>& tags, CdxKeySorter* sorter,
                    std::string* error);

}  // namespace xbase
