// RoundAmount: the rounding of money amounts written by the roll-up.
#ifndef ZEB_ROLLUP_ROUND_AMOUNT_H_
#define ZEB_ROLLUP_ROUND_AMOUNT_H_

// The fraction of the last unit at and above which a value rounds away from
// zero: 1e-10 of a unit below one half, so that amounts stored a hair below a
// half (5 in the third decimal read back as 4.99999...) still go up.
inline constexpr long double kRoundUpFraction = 0.4999999999L;

// Rounds `value` in place to `decimals` decimal places (negative: to tens,
// hundreds, ...), half away from zero, in 80-bit arithmetic. The value is
// scaled by repeated multiplication by 10, as the amounts were always
// rounded, so results agree to the last bit with earlier runs.
void RoundAmount(long double& value, int decimals);

#endif  // ZEB_ROLLUP_ROUND_AMOUNT_H_
