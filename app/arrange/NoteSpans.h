#pragma once
// Which notes of a list meet a span of beats, found without walking the
// others: a paint of a few bars of a long track looks at the notes of those
// bars only. The notes are grouped by length (one group per power of two), each
// group sorted by start; a span's notes are those of each group starting from
// the span's start less the group's longest note up to the span's end. A
// note with a start or length that is not a finite number is always looked at.
//
// The index keeps a fingerprint of the positions it was built from; update()
// rebuilds it only when they changed, so it can be called before every paint.

#include <song/Song.h>

#include <cstdint>
#include <vector>

namespace veskdaw
{
class NoteSpans
{
public:
    // Brings the index up to date with `notes` (a cheap pass when nothing moved).
    void update (const std::vector<SongNote>& notes);

    // The indices of the notes with start <= to and start + len >= from, in
    // ascending order (the list's own, so overlaps paint as before). Clears `out` first.
    void collect (double from, double to, std::vector<unsigned>& out) const;

    // The smallest index of a note whose start lies in [from, to), -1 without one.
    int firstStarting (double from, double to) const;

    size_t size() const noexcept { return count; }

private:
    struct Entry
    {
        double start;
        unsigned index;
    };
    struct Group
    {
        double longest = 0.0;
        std::vector<Entry> entries; // by start
    };
    std::vector<Group> groups;
    std::vector<Entry> loose; // start or length not finite
    std::vector<double> lengths; // by index, for the exact test
    std::uint64_t fingerprint = 0;
    size_t count = 0;
    bool built = false;

    static std::uint64_t fingerprintOf (const std::vector<SongNote>& notes);
};
} // namespace veskdaw
