// Blank tests, text replacement and the comma lists of the job's parameters.
//
// A list parameter (accounts not to denominate, price kinds, parameters) is
// searched in its search form: every space removed and a comma put at both
// ends, so that an entry is looked for with a comma on each side and matches
// only whole: in ",60,62.1," the entry 60 is found, 601 and 6 are not.
#ifndef ZEB_ROLLUP_TEXT_LISTS_H_
#define ZEB_ROLLUP_TEXT_LISTS_H_

#include <string>
#include <string_view>

// True for an empty text or one made only of spaces.
bool IsBlank(std::string_view text);

// Replaces every occurrence of `find` in `text`, left to right, by
// `replacement`; returns how many were replaced. An empty `find` replaces
// nothing.
int ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

// The search form of a list text: without spaces and between commas; empty
// when nothing but spaces is left.
std::string NormalizeList(std::string text);

// True when the list in search form holds `entry` between two commas.
bool ListHolds(std::string_view list, std::string_view entry);

#endif  // ZEB_ROLLUP_TEXT_LISTS_H_
