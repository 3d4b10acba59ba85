// Subconto codes: the 20-character text that names the analytic object of an
// account side.
//
//   positions  1..5   subconto kind code, right-aligned
//              6..10  code of the level-1 ancestor (spaces without one)
//             11..15  code of the level-2 ancestor (spaces unless on level 3)
//             16..20  the object's own code, right-aligned
//
// Positions 6 to 20 are the object code; 20 spaces stand for no subconto.
// Objects of one kind form a hierarchy of up to three levels.
#ifndef ZEB_ROLLUP_SUBCONTO_CODE_H_
#define ZEB_ROLLUP_SUBCONTO_CODE_H_

#include <string>
#include <string_view>

inline constexpr size_t kSubcontoLength = 20;
inline constexpr size_t kSubcontoKindLength = 5;

// The blank subconto: no subconto.
std::string BlankSubconto();

// The kind: the first 5 characters.
std::string_view SubcontoKind(std::string_view subconto);

// True when the object code (positions 6 to 20) holds something else than
// spaces.
bool SubcontoHasObject(std::string_view subconto);

// 1, 2 or 3: one more than the number of filled ancestor slots, judged by the
// last non-space among positions 6 to 15 (15: level 3; 10 to 14: level 2;
// 6 to 9 or none: level 1).
int SubcontoLevel(std::string_view subconto);

// The parent of a subconto of level 2 or 3: the same kind, the ancestors
// above the parent, and the parent's code as the own code, each code
// right-aligned in its 5 characters. A level-1 subconto has no parent: the
// blank subconto is returned for it, as callers use that instead.
std::string SubcontoParent(std::string_view subconto);

#endif  // ZEB_ROLLUP_SUBCONTO_CODE_H_
