// The bytes the entries of a cached leaf take in its page, as CdxLeafBytes
// counts them with kStoredBytes sharing, kept up to date over single
// insertions and removals.
//
// An entry's stored key bytes depend only on its key and the key before
// it, so one entry more or less changes their sum by the bytes of at most
// three such pairs; the packed size of every entry depends on the largest
// record number, which an insertion can only raise. A removal of the entry
// with the largest record number, and any leaf whose measure is not known,
// is measured over every entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xbase/cdx_page_codec.h"

namespace xbase {

// The leaf's bytes, over every entry. The measure is kept in the leaf.
size_t MeasureLeafBytes(CdxNode* leaf, const CdxKeyFormat& format);

// The leaf's bytes just after entry `i` was inserted into it; `before` is
// the leaf's measure from before the insertion. The new measure is kept.
size_t LeafBytesAfterInsert(CdxNode* leaf, size_t i, const CdxLeafMeasure& before,
                            const CdxKeyFormat& format);

// The leaf's bytes just after entry `i`, of key `removed_key` and record
// `removed_record`, was erased from it; `before` as above.
size_t LeafBytesAfterErase(CdxNode* leaf, size_t i, const uint8_t* removed_key,
                           uint32_t removed_record, const CdxLeafMeasure& before,
                           const CdxKeyFormat& format);

}  // namespace xbase
