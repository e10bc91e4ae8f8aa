#pragma once
// What a pointer gesture on the mixer does, without a window: a press picks
// a strip and a zone and, by the zone, a mode (fader, pan, send, or a one-off
// action); drags carry the mode on. While the button is held the strip under
// the pointer takes a fader or pan drag, and outside every strip the strip
// pressed first keeps it; a send drag stays on the track it started on. Every
// change leaves through one callback; the song is only read here.
//
// A press on the insert chips opens the strip's effect rack and a press on
// the gain readout does nothing: a press meant to look at the effects, or a
// stray click under the fader, never changes a level.

#include "MixerLayout.h"

#include <song/Song.h>

#include <functional>

namespace veskdaw::mix
{

// One callback per gesture (empty: the gesture does nothing). Strip codes as
// in MixerLayout.h.
struct MixerActions
{
    std::function<void (int track, double db)> trackGain;
    std::function<void (int track, double pan)> trackPan;
    std::function<void (int bus, double db)> busGain;
    std::function<void (double db)> masterGain;
    std::function<void (int code)> toggleMute, toggleSolo;
    std::function<void (int track, int bus)> sendBegin;
    std::function<void (int track, int bus, double db)> sendLevel;
    std::function<void()> sendEnd;
    std::function<void (int code)> openRack;
    std::function<void (int track)> openFace;
    std::function<void (int track, bool pan)> learn;
};

struct PointerMods
{
    bool shift = false;
};

class MixerGestures
{
public:
    enum class Mode { none, fader, pan, send };

    const Song* song = nullptr;
    MixerActions actions;

    // Each returns true when the panel should repaint.
    bool press (const Layout& l, juce::Point<int> p, PointerMods mods = {});
    bool drag (const Layout& l, juce::Point<int> p);
    bool release();
    bool doubleClick (const Layout& l, juce::Point<int> p);

    // The strip under a point (a code), or none (false).
    static bool stripAt (const Layout& l, juce::Point<int> p, int& code);

    Mode mode() const noexcept { return gestureMode; }
    int target() const noexcept { return captured; }  // code of the pressed strip; -100 none
    int sendBus() const noexcept { return sendBusIndex; }
    bool sendChanged() const noexcept { return sendMoved; }

    static constexpr int noStrip = -100;

private:
    juce::Rectangle<int> stripRect (const Layout& l, int code) const;
    bool applyFader (const Layout& l, int code, int y);
    bool applyPan (const Layout& l, int track, int x);
    bool applySend (const Layout& l, int y);

    Mode gestureMode = Mode::none;
    int captured = noStrip;
    int sendBusIndex = -1;
    bool sendMoved = false;
    double lastSend = 1.0e9;
};

} // namespace veskdaw::mix
