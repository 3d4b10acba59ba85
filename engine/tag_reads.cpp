/*
 * Finds the record bytes that a tag's key and filter texts mention and compares two record images
 * on those bytes alone. SpansReadByTag collects a span per column named in either text, then sorts
 * and merges them; SameInSpans takes that list and stops at the first difference.
 */
#include "engine/tag_reads.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "xbase/cdx_tag.h"
#include "xbase/expression.h"

namespace {

std::string Upper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

void AddColumnsNamedIn(const std::string& expression, const xbase::ColumnList& columns,
                       std::vector<RecordSpan>* spans) {
  const std::string text = Upper(expression);
  for (const xbase::Column& column : columns) {
    // An empty name would be found in every text, so unnamed columns are passed over.
    if (!column.name.empty() && text.find(Upper(column.name)) != std::string::npos)
      spans->push_back({column.offset, column.length});
  }
}

}  // namespace

std::vector<RecordSpan> SpansReadByTag(const xbase::CdxTag& tag, const xbase::ColumnList& columns) {
  std::vector<RecordSpan> spans = {{0, 1}};  // the deleted mark
  // The texts, not the parsed expressions: a tag this layer cannot
  // evaluate names its columns all the same.
  AddColumnsNamedIn(tag.key_expression() != nullptr ? tag.key_expression()->Text() : tag.key_text(),
                    columns, &spans);
  AddColumnsNamedIn(
      tag.filter_expression() != nullptr ? tag.filter_expression()->Text() : tag.filter_text(),
      columns, &spans);
  // The merge looks back only at the last span it kept, so the offsets must ascend.
  std::sort(spans.begin(), spans.end(),
            [](const RecordSpan& a, const RecordSpan& b) { return a.offset < b.offset; });
  std::vector<RecordSpan> merged;
  for (const RecordSpan& span : spans) {
    // Touching spans join as well as overlapping ones: {0, 1} and {1, 3} become {0, 4}. The larger
    // end wins, so a span lying inside another does not shorten it.
    if (!merged.empty() && span.offset <= merged.back().offset + merged.back().length) {
      const uint32_t end =
          std::max(merged.back().offset + merged.back().length, span.offset + span.length);
      merged.back().length = end - merged.back().offset;
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

bool SameInSpans(const std::vector<RecordSpan>& spans, const char* a, const char* b) {
  for (const RecordSpan& span : spans) {
    if (std::memcmp(a + span.offset, b + span.offset, span.length) != 0)
      return false;
  }
  return true;
}
