/*
 * Finds the notes that meet a span of beats through groups of similar length, each sorted by
 * start. update() has to run first and after each change of the notes, since collect() and
 * firstStarting() answer from the stored copy of positions.
 */
#include "NoteSpans.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veskdaw
{
namespace
{
std::uint64_t bitsOf (double d)
{
    std::uint64_t u;
    std::memcpy (&u, &d, sizeof u);
    return u;
}

std::uint64_t mix (std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// Lengths up to 2^-16 beat share the first group, above 2^40 the last.
constexpr int minExp = -16, maxExp = 40;
// A length of 1 beat has exponent 0 and lands in group 17 (0 + 1 + 16), as do all lengths below 2.
// Zero, negative and NaN lengths go to group 0.
int groupOf (double len)
{
    if (! (len > 0.0))
        return 0;
    return std::clamp (std::ilogb (len) + 1, minExp, maxExp) - minExp;
}
} // namespace

std::uint64_t NoteSpans::fingerprintOf (const std::vector<SongNote>& notes)
{
    std::uint64_t h = mix (0x51ed270b27b1c2f3ull, notes.size());
    for (const auto& n : notes)
        h = mix (mix (h, bitsOf (n.start)), bitsOf (n.len));
    return h;
}

void NoteSpans::update (const std::vector<SongNote>& notes)
{
    const auto f = fingerprintOf (notes);
    if (built && f == fingerprint && count == notes.size())
        return;
    built = true;
    fingerprint = f;
    count = notes.size();
    groups.assign ((size_t) (maxExp - minExp + 1), {});
    loose.clear();
    lengths.resize (notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        lengths[i] = n.len;
        if (! std::isfinite (n.start) || ! std::isfinite (n.len))
        {
            loose.push_back ({ n.start, (unsigned) i });
            continue;
        }
        auto& g = groups[(size_t) groupOf (n.len)];
        g.longest = std::max (g.longest, n.len);
        g.entries.push_back ({ n.start, (unsigned) i });
    }
    for (auto& g : groups)
        std::stable_sort (g.entries.begin(), g.entries.end(), [] (const Entry& a, const Entry& b) { return a.start < b.start; });
    groups.erase (std::remove_if (groups.begin(), groups.end(), [] (const Group& g) { return g.entries.empty(); }), groups.end());
}

void NoteSpans::collect (double from, double to, std::vector<unsigned>& out) const
{
    out.clear();
    auto byStart = [] (const Entry& e, double s) { return e.start < s; };
    for (const auto& g : groups)
    {
        // No note of the group is longer than its longest, so one starting before this point ends
        // before the span. With from = 16 and longest = 1.5 the walk begins at 14.5.
        auto it = std::lower_bound (g.entries.begin(), g.entries.end(), from - g.longest, byStart);
        for (; it != g.entries.end() && it->start <= to; ++it)
            if (it->start + lengths[it->index] >= from)
                out.push_back (it->index);
    }
    // Comparisons with NaN are false, so the negated test keeps such a note.
    for (const auto& e : loose)
        if (! (e.start + lengths[e.index] < from || e.start > to)) // as a paint's own test treats it
            out.push_back (e.index);
    // Hits arrive group by group, so sorting restores the list's order.
    std::sort (out.begin(), out.end());
}

// Walks each group's whole range, because the smallest index need not belong to the earliest
// start. Notes in the loose list are not considered.
int NoteSpans::firstStarting (double from, double to) const
{
    long best = -1;
    auto byStart = [] (const Entry& e, double s) { return e.start < s; };
    for (const auto& g : groups)
        for (auto it = std::lower_bound (g.entries.begin(), g.entries.end(), from, byStart); it != g.entries.end() && it->start < to; ++it)
            if (best < 0 || it->index < (unsigned long) best)
                best = it->index;
    return (int) best;
}
} // namespace veskdaw
