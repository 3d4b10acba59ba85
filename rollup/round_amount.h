// RoundAmount and DivideAmount: the rounding of money amounts written by the
// roll-up.
//
// Amounts in the tables are decimals with two places. Long double holds them
// to about 19 significant digits, which is not enough to find a half of the
// last unit by arithmetic on the binary value once amounts reach millions
// (17,175,942,255.00 / 1000 is a binary hair below ...942.255). Both
// functions therefore work on the decimal the value stands for, in 128-bit
// integers, and round half away from zero.
#ifndef ZEB_ROLLUP_ROUND_AMOUNT_H_
#define ZEB_ROLLUP_ROUND_AMOUNT_H_

// The fraction of the last unit at and above which a value rounds away from
// zero: 1e-10 of a unit below one half, so that amounts stored a hair below a
// half (5 in the third decimal read back as 4.99999...) still go up.
inline constexpr long double kRoundUpFraction = 0.4999999999L;

// Rounds `value` in place to `decimals` decimal places (negative: to tens,
// hundreds, ...), away from zero from kRoundUpFraction of the last unit on.
// The value is read as the decimal of 18 significant digits nearest to it,
// so every decimal of up to 18 digits (amounts with two places up to
// 9,999,999,999,999,999.99) rounds as written. A negative value that rounds
// to zero gives minus zero.
void RoundAmount(long double& value, int decimals);

// `amount` / `divisor` rounded to two decimal places, exactly: the amount is
// taken as whole kopecks (the nearest), divided by the whole divisor in
// 128-bit integers, and a remainder of at least half the divisor goes away
// from zero. A divisor of 0 leaves the amount as it is; one that is not a
// whole number falls back on RoundAmount of the quotient.
long double DivideAmount(long double amount, long double divisor);

#endif  // ZEB_ROLLUP_ROUND_AMOUNT_H_
