// Which bytes of a record an index tag's key and filter can depend on, so
// that an Update leaving all of them as they were skips the tag without
// computing its old and new keys.
//
// Found from the expression texts: a column counts when its name occurs
// anywhere in the key or filter text (without regard to case), and the
// deleted mark always counts (DELETED()). The answer can be too wide (a
// name inside a string constant, or a function named like a column), never
// too narrow, since every column an expression reads is named in its text.
#pragma once

#include <cstdint>
#include <vector>

#include "xbase/column.h"

namespace xbase {
class CdxTag;
}  // namespace xbase

// A run of record bytes: [offset, offset + length).
struct RecordSpan {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The spans a tag's expressions can read, sorted and merged.
std::vector<RecordSpan> SpansReadByTag(const xbase::CdxTag& tag, const xbase::ColumnList& columns);

// Whether two record buffers agree on every span.
bool SameInSpans(const std::vector<RecordSpan>& spans, const char* a, const char* b);
