#pragma once
// What the score page's three source files share: the toolbar height, the
// zoom limits, rounding half away from zero, and the tracks behind a staff.

#include "score/Model.h"

#include <cmath>
#include <vector>

namespace veskdaw::scorepage
{
constexpr int toolbarH = 34;
constexpr float minScale = 3.2f, maxScale = 10.0f;

inline double roundAway (double v) { return v < 0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5); }

inline std::vector<int> staffTracks (const score::Staff& s)
{
    if (! s.tracks.empty())
        return s.tracks;
    return { s.track };
}
} // namespace veskdaw::scorepage
