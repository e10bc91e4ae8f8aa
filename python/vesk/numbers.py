"""The one rule for numbers read from song files, XML attributes and
arguments: a number is finite or it is not there.

finite(v, default) gives v as a float when it is an int, a float or a
numeric string whose value is finite, else `default`. NaN and infinities
(as floats or as the strings "nan", "inf", "infinity" in any case), numbers
too large for a float, booleans, None and anything else give the default.
"""

import math


def finite(v, default):
    """v as a finite float, or default."""
    if isinstance(v, bool) or v is None:
        return default
    try:
        f = float(v)
    except (TypeError, ValueError, OverflowError):
        return default
    return f if math.isfinite(f) else default


def is_number(v):
    """True for an int or a float (booleans are not numbers here)."""
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def clamp(v, lo, hi, default):
    """finite(v, default) brought inside [lo, hi]."""
    return min(hi, max(lo, finite(v, default)))
