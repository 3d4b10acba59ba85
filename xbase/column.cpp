/*
 * Finds a column by a linear scan, comparing length first and then each character through toupper;
 * the first match wins, returned as a pointer into the caller's list.
 */
#include "xbase/column.h"

#include <algorithm>
#include <cctype>

namespace xbase {

namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper is undefined for negative values other than EOF, hence the cast.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

const Column* FindColumn(const ColumnList& columns, const std::string& name) {
  for (const Column& column : columns) {
    if (SameNameIgnoringCase(column.name, name))
      return &column;
  }
  return nullptr;
}

}  // namespace xbase
