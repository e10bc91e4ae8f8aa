#pragma once
// The engine room: the song that plays pictured as a machine floor (one
// machine per track over a timeline, the section band, the ruler, a side
// column with a miniature mixer and the master meter, round buttons at both
// ends), turned round by FLIP to its back with the signal routing. The
// window feeds it every UI tick and installs its nine callbacks; it owns no
// song data. The static picture is rendered into a cached image redrawn only
// when the fingerprint, the selection, the side or the size changes; the live
// layer is painted over it on every paint.

#include "engineroom/RoomModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

namespace veskdaw
{

class FactoryPort : public juce::Component
{
public:
    FactoryPort();
    ~FactoryPort() override;

    using Geom = room::Geom;

    //==========================================================================
    // Fed state: written by the window's feed only.
    const Song* song = nullptr;
    const SongDiff* diff = nullptr;
    double playheadBeat = -1.0;
    double bpm = 120.0;
    float levelDb = -100.0f;
    bool playing = false;
    int mode = 0; // 0 live feed, 1 composing, 2 take pending, 3 hearing
    juce::String songName, keyText;
    room::LevelState level;
    int primaryTrack = -1;
    std::set<int> selectedTracks, soloTracks;
    double loopStart = -1.0, loopEnd = -1.0;

    // What one tick hands over; `feed` applies it in the tick's order.
    struct FeedIn
    {
        int mode = 0;
        bool hasEdit = false, playing = false;
        double playheadBeat = -1.0;
        int primaryTrack = -1;
        std::set<int> selectedTracks, soloTracks;
        double loopStart = -1.0, loopEnd = -1.0;
        const Song* song = nullptr;
        const SongDiff* diff = nullptr;
        juce::String songName;
        float levelDb = -100.0f;
    };
    void feed (const FeedIn&);
    // While hidden: placed in `area` and its picture drawn for the state
    // last fed, so that its first showing there only copies it.
    void prepare (juce::Rectangle<int> area);

    //==========================================================================
    // Callbacks; an empty one makes its gesture do nothing.
    std::function<void()> onDive, onPlayPause, onStop;
    std::function<void (double beat)> onSeek;
    std::function<void (int track, bool additive)> onLaneClick;
    std::function<void (int track)> onLaneMute, onLaneSolo;
    std::function<void (double start, double end)> onLoop;
    std::function<void (int track, double gainDb)> onLaneGain;

    //==========================================================================
    juce::uint64 feedFingerprint() const;
    int zoneAt (juce::Point<float>) const;
    int laneAt (juce::Point<float>) const;
    double beatAt (float x) const;
    juce::Rectangle<float> rulerBand() const;
    juce::Rectangle<float> floorBand() const;
    juce::Rectangle<float> sectionBand() const;
    Geom geom() const;

    // The window marks the picture stale (after a save, a mute, a solo).
    void markDirty() { roomDirty = true; }
    bool isDirty() const noexcept { return roomDirty; }
    // Side: false front, true back (the feed animates the turn).
    void setFlipped (bool back) { flipped = back; }
    bool isFlipped() const noexcept { return flipped; }
    float getFlipAmount() const noexcept { return flipAmount; }
    int getHoverZone() const noexcept { return hoverZone; }
    // Renders of the static picture since construction.
    int renderCount() const noexcept { return renders; }

    // What the last render drew, for hit tests and the patch cords.
    const std::vector<juce::Rectangle<float>>& getLaneRects() const noexcept { return laneRects; }
    const std::vector<int>& getLaneTracks() const noexcept { return laneTracks; }
    juce::Point<float> getMasterJack() const noexcept { return masterJack; }
    const std::vector<room::Run>& getRuns() const noexcept { return runs; }
    // "side=front machines=5 faders=5 sections=3 cables=0 buses=0 jack=1"
    juce::String census() const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // One press-to-release of the left button as the mouse would give it, for
    // the window's self-tests: pressing, optionally dragging, releasing.
    struct Press
    {
        juce::Point<float> at, to;
        bool shift = false, ctrl = false, right = false, middle = false;
        int clicks = 1;
    };
    void press (const Press&);

private:
    void renderRoom (juce::Graphics&, const Geom&);
    void renderIfStale (const Geom&);
    void drawMachine (juce::Graphics&, const Geom&);
    void drawMachineBack (juce::Graphics&, const Geom&);
    void paintLive (juce::Graphics&, const Geom&);
    juce::Colour modeColour() const;

    // Gesture steps shared by the mouse handlers and `press`.
    void down (juce::Point<float> p, bool shift, bool popup, bool middle);
    void drag (juce::Point<float> p, juce::Point<float> start);
    void up (juce::Point<float> p, bool moved, int clicks, bool left, bool additive);

    // View state.
    int hoverZone = 0;
    bool mouseInside = false;
    int pressZone = -1;
    bool scrubbing = false;
    bool flipped = false;
    float flipAmount = 0.0f;
    bool renderedBack = false;
    float pulsePhase = 0.0f, sweepPhase = 0.0f;
    juce::Image roomImage;
    bool roomDirty = true;
    juce::uint64 lastFingerprint = 0;
    bool loopDragging = false;
    double loopAnchor = 0.0, loopDragStart = -1.0, loopDragEnd = -1.0;
    int faderTrack = -1;
    float faderStartY = 0.0f;
    double faderStartDb = 0.0;
    int renders = 0;

    // Hit lists, rebuilt by every render.
    std::vector<juce::Rectangle<float>> laneRects;
    std::vector<int> laneTracks;
    std::vector<room::SectionSpan> sectionSpans;
    std::vector<juce::Rectangle<float>> faderRects;
    std::vector<int> faderTracks;
    juce::Point<float> masterJack;
    std::vector<room::Run> runs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FactoryPort)
};

} // namespace veskdaw
