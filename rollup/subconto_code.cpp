/*
 * Works on subconto codes as fixed-width text: the level is read from how far the ancestor slots
 * are filled, and the parent is built by moving the last filled slot into the own-code place.
 * Short input is padded and long input cut to 20 characters first, so the slot offsets stay in
 * range.
 */
#include "rollup/subconto_code.h"

#include "rollup/text_lists.h"
#include "runtime/text_format.h"

namespace {

constexpr size_t kSlotLength = 5;
constexpr size_t kAncestorsBegin = 5;  // position 6, from 0
constexpr size_t kAncestorsLength = 10;
constexpr size_t kOwnCodeBegin = 15;  // position 16, from 0

// Characters of the subconto text, padded to 20 with spaces.
std::string Padded(std::string_view subconto) {
  std::string text(subconto.substr(0, kSubcontoLength));
  text.resize(kSubcontoLength, ' ');
  return text;
}

}  // namespace

std::string BlankSubconto() {
  return std::string(kSubcontoLength, ' ');
}

std::string_view SubcontoKind(std::string_view subconto) {
  return subconto.substr(0, kSubcontoKindLength);
}

// The size test comes first because substr throws when its start lies past the end.
bool SubcontoHasObject(std::string_view subconto) {
  return subconto.size() > kSubcontoKindLength && !IsBlank(subconto.substr(kSubcontoKindLength));
}

int SubcontoLevel(std::string_view subconto) {
  const std::string text = Padded(subconto);
  const size_t last = text.substr(kAncestorsBegin, kAncestorsLength).find_last_not_of(' ');
  if (last == std::string::npos) {
    return 1;
  }
  // Offsets count within the ten ancestor characters: 9 closes the second slot, 4 the first. Codes
  // are right-aligned, so a filled slot ends in a non-space.
  if (last == kAncestorsLength - 1) {
    return 3;
  }
  return last >= kSlotLength - 1 ? 2 : 1;
}

std::string SubcontoParent(std::string_view subconto) {
  const std::string text = Padded(subconto);
  const int level = SubcontoLevel(text);
  if (level < 2) {
    return BlankSubconto();
  }
  // Level 3 keeps 5 characters, the level-1 ancestor, and takes the parent's code from offset 10;
  // level 2 keeps none and takes it from offset 5.
  const size_t keptAncestors = static_cast<size_t>(level - 2) * kSlotLength;
  std::string parent = BlankSubconto();
  parent.replace(0, kSlotLength, FitText(text.substr(0, kSlotLength), kSlotLength, TA_RIGHT));
  parent.replace(kAncestorsBegin, keptAncestors, text, kAncestorsBegin, keptAncestors);
  const std::string parentCode = text.substr(kAncestorsBegin + keptAncestors, kSlotLength);
  parent.replace(kOwnCodeBegin, kSlotLength, FitText(parentCode, kSlotLength, TA_RIGHT));
  return parent;
}
