// Numbers in the result line: the shortest decimal text that reads back to the same double.
#pragma once

#include <string>

// The shortest text that strtod reads back as the finite `value`, written exactly as
// std::to_chars(first, last, value) writes it: fixed or scientific notation, whichever is
// shorter (fixed on a tie), with printf's exponent ("1e-07", "1e+300").
std::string shortestDecimal(double value);
