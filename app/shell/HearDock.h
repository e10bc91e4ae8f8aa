#pragma once
// The listening strip's side of the window: which render the strip shows
// (the current song's master or mix when one lies beside it, else a fresh
// render, none in the snapshot mode; a pending take's render once the
// producer has written it, and the song again when the take goes), where
// the playhead and the visible part of the arrangement fall on it, and a
// click on it turned into a beat of the shown song for the transport. The
// song, the take and the live Edit are the song session's.

#include "shell/HearStrip.h"

namespace engine
{
class Edit;
}

namespace veskdaw
{

class SongSession;
struct Song;

class HearDock
{
public:
    explicit HearDock (SongSession&);

    // The payload root, and whether a missing render may be made (never in the snapshot mode).
    juce::File root;
    bool renders = true;
    HearStrip strip;

    // The current song's picture.
    void showSong();
    // A click at a fraction 0..1 of the strip.
    void seek (double fraction);
    // The strip in its area while the lanes show (cornerWidth: the left
    // corner it leaves to the lane headers); hidden otherwise.
    void layout (juce::Rectangle<int> area, int cornerWidth, bool lanesShown);
    // The UI tick: the take's render (when written or rewritten) or the
    // song's again; the playhead at `beat` while playing; the visible beats
    // [viewStart, viewEnd) of an arrangement of viewTotal beats.
    void follow (double beat, bool playing, double viewTotal, double viewStart, double viewEnd);

    // A song's time line on its render (the engine's tempo map when an Edit
    // of it is given, else its base tempo); empty for no bars or over 400.
    static HearStrip::Timeline timelineOf (const Song&, const engine::Edit*);

private:
    SongSession& session;
    juce::int64 takeWritten = 0;   // the shown take render's write time (0: the song is shown)
};

} // namespace veskdaw
