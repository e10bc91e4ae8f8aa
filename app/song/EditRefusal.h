#pragma once
// The lines an edit of the song is refused with, written once for every
// place that refuses: a take waits for its verdict (or the verdict is on its
// way), and the transport and the lanes show the take instead of the song.

namespace veskdaw
{
inline constexpr const char* resolveTakeFirst = "resolve the pending take first (KEEP/PASS)";
inline constexpr const char* takePreviewShown = "this is the TAKE preview - KEEP to apply it, then edit";
} // namespace veskdaw
