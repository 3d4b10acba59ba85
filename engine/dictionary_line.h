// The fields of a dictionary file line and the limits of their tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Token limits, in characters; a longer token is a syntax error.
inline constexpr size_t kMaxNameToken = 99;        // table, field, file and column names
inline constexpr size_t kMaxNumberToken = 99;      // every number
inline constexpr size_t kMaxIndexToken = 255;      // index name, key definition, tag name
inline constexpr size_t kMaxComponentName = 29;    // field name of a key component
inline constexpr size_t kMaxComponentExpr = 127;   // key expression of a component
inline constexpr size_t kMaxKeyExpression = 255;   // the joined key expression
inline constexpr size_t kMaxTagDescription = 256;  // tag name, expression, filter, 3 terminators

// The kind of a record line, from its first character.
enum class RecordLineKind { kTable, kField, kIndex, kOther };

RecordLineKind KindOfLine(std::string_view line);

// The fields of a record line: they begin at its third character.
std::vector<std::string_view> RecordLineFields(std::string_view line);

// The fields of a line separated by "|": a run of "|" is one separator and
// separators at the start or end are ignored, so no field is empty.
std::vector<std::string_view> SplitLineFields(std::string_view text);

// A decimal integer: optional leading blanks, an optional sign, digits up to
// the first other character; 0 when the text does not start with a number.
// Too many digits wrap around in 32 bits, as the C library's reading does.
int32_t ReadLineInteger(std::string_view token);
