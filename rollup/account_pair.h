// Account pairs: an account code and a subaccount code of 3 characters each,
// left-aligned and padded with spaces. A subaccount code of three spaces
// means the account itself. The roll-up compares accounts as these padded
// codes everywhere.
#ifndef ZEB_ROLLUP_ACCOUNT_PAIR_H_
#define ZEB_ROLLUP_ACCOUNT_PAIR_H_

#include <string>
#include <string_view>

struct AccountPair {
  std::string account = "   ";
  std::string subaccount = "   ";

  // True when both codes hold nothing but spaces.
  bool IsBlank() const;

  friend bool operator==(const AccountPair&, const AccountPair&) = default;
};

// A code cut to 3 characters and padded with spaces to 3.
std::string AccountCode(std::string_view text);

// Splits a typed account text "account.subaccount" (code page 1251): the
// account is the text before the first "." (looked for among the first five
// characters only), the subaccount the text after it up to the next "." or
// the end; without such a "." the whole text is the account and the
// subaccount is blank. Each code is cut to 3 characters and space-padded.
AccountPair ParseAccountPair(std::string_view text);

#endif  // ZEB_ROLLUP_ACCOUNT_PAIR_H_
