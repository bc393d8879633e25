#pragma once
// Rounding a computed size or position to a whole pixel: to the nearest
// integer, a value exactly halfway to the even one (2.5 -> 2, 7.5 -> 8).

#include <climits>
#include <cmath>

// Done by hand rather than through std::nearbyint, so that a rounding mode that
// someone else set (a library, a debugger) cannot change the result. Values
// beyond the int range are clamped to it.
inline int roundHalfEven(double v)
{
    const double lower = std::floor(v);
    const double fraction = v - lower;  // exact: v is a product or quotient of small numbers
    double result = lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) result = lower + 1.0;
    if (result >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (result <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(result);
}
