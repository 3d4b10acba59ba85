/*
 * Cuts account text at its points into padded fixed-width codes, so that equal accounts compare
 * equal as plain strings.
 */
#include "rollup/account_pair.h"

#include "rollup/text_lists.h"

namespace {

constexpr size_t kCodeLength = 3;
constexpr size_t kPointSearchLength = 5;

}  // namespace

bool AccountPair::IsBlank() const {
  // The member hides the free function of that name, hence "::".
  return ::IsBlank(account) && ::IsBlank(subaccount);
}

std::string AccountCode(std::string_view text) {
  std::string code(text.substr(0, kCodeLength));
  code.resize(kCodeLength, ' ');
  return code;
}

AccountPair ParseAccountPair(std::string_view text) {
  AccountPair pair;
  // A point at index 5 or later goes unseen: "12345.6" gives "123" and a blank subaccount.
  const size_t point = text.substr(0, kPointSearchLength).find('.');
  if (point == std::string_view::npos) {
    pair.account = AccountCode(text);
    return pair;
  }
  pair.account = AccountCode(text.substr(0, point));
  std::string_view rest = text.substr(point + 1);
  pair.subaccount = AccountCode(rest.substr(0, rest.find('.')));
  return pair;
}
