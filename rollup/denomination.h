// Denomination of the money kept outside operations: the prices of the
// subconto kinds in the price list and the subconto parameter values in the
// parameter list, each divided by the divisor and rounded to 2 decimals.
#ifndef ZEB_ROLLUP_DENOMINATION_H_
#define ZEB_ROLLUP_DENOMINATION_H_

#include <string>

#include "rollup/roll_up_job.h"

// Divides every non-zero price of a subconto whose kind (trimmed) the price
// list holds.
void DenominatePrices(RollUpJob& job);

// Divides the value of every parameter constant (type "M", name beginning
// with "M") whose "kind.parameter" entry (characters 2 to 6 and 27 to 30 of
// the name, trimmed) the parameter list holds, and writes it back as
// FormatValueText of the result, trimmed.
void DenominateParameters(RollUpJob& job);

// The "kind.parameter" entry of a parameter constant's name, between commas.
std::string ParameterEntry(const std::string& name);

// The number at the start of a value text (leading spaces skipped, digits
// with an optional point and exponent); 0 when there is none.
long double ValueTextNumber(const std::string& text);

#endif  // ZEB_ROLLUP_DENOMINATION_H_
