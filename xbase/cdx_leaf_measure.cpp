/*
 * Works out how many bytes a leaf's entries take, either over every entry or from the change that
 * one insertion or removal makes. The incremental functions run after the edit but need the
 * measure saved before it, since editing a node marks its measure unknown. Each result is stored
 * back in the leaf for the next edit to start from.
 */
#include "xbase/cdx_leaf_measure.h"

#include <algorithm>

namespace xbase {

namespace {

size_t PairBytes(const uint8_t* previous, const uint8_t* key, const CdxKeyFormat& format) {
  return static_cast<size_t>(CdxStoredKeyBytes(previous, key, format, CdxSharing::kStoredBytes));
}

size_t BytesOf(const CdxNode& leaf, const CdxKeyFormat& format) {
  // The entry width applies to the whole count, so one larger record number can widen every entry
  // while key_bytes stays as it was.
  return leaf.count() * CdxPackingFor(format.key_length, leaf.measure.max_record).entry_bytes +
         leaf.measure.key_bytes;
}

}  // namespace

size_t MeasureLeafBytes(CdxNode* leaf, const CdxKeyFormat& format) {
  CdxLeafMeasure measure;
  const uint8_t* previous = nullptr;
  for (size_t i = 0; i < leaf->count(); ++i) {
    measure.max_record = std::max(measure.max_record, leaf->records[i]);
    measure.key_bytes += PairBytes(previous, leaf->key(i), format);
    previous = leaf->key(i);
  }
  measure.known = true;
  leaf->measure = measure;
  return BytesOf(*leaf, format);
}

size_t LeafBytesAfterInsert(CdxNode* leaf, size_t i, const CdxLeafMeasure& before,
                            const CdxKeyFormat& format) {
  if (!before.known)
    return MeasureLeafBytes(leaf, format);
  const uint8_t* previous = i > 0 ? leaf->key(i - 1) : nullptr;
  const uint8_t* inserted = leaf->key(i);
  size_t key_bytes = before.key_bytes + PairBytes(previous, inserted, format);
  if (i + 1 < leaf->count()) {
    const uint8_t* next = leaf->key(i + 1);
    // Next is now stored against the inserted key, not against previous. If it took 4 bytes before
    // and takes 1 now, the sum falls by 3.
    key_bytes = key_bytes + PairBytes(inserted, next, format) - PairBytes(previous, next, format);
  }
  leaf->measure = {true, key_bytes, std::max(before.max_record, leaf->records[i])};
  return BytesOf(*leaf, format);
}

size_t LeafBytesAfterErase(CdxNode* leaf, size_t i, const uint8_t* removed_key,
                           uint32_t removed_record, const CdxLeafMeasure& before,
                           const CdxKeyFormat& format) {
  // Without the largest record number the packing may shrink.
  if (!before.known || removed_record >= before.max_record)
    return MeasureLeafBytes(leaf, format);
  const uint8_t* previous = i > 0 ? leaf->key(i - 1) : nullptr;
  size_t key_bytes = before.key_bytes - PairBytes(previous, removed_key, format);
  // Entry i is now the one that followed the removed key; there is none when the last was erased.
  if (i < leaf->count()) {
    const uint8_t* next = leaf->key(i);
    key_bytes =
        key_bytes + PairBytes(previous, next, format) - PairBytes(removed_key, next, format);
  }
  leaf->measure = {true, key_bytes, before.max_record};
  return BytesOf(*leaf, format);
}

}  // namespace xbase
