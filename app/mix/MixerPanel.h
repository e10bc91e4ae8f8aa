#pragma once
// The console view: one strip per track, one per return bus, the "+" column
// that makes return buses, and the master strip. It paints from the song it
// is given and the strip meters, and turns every gesture into one callback
// (MixerGestures); it never edits the song, saves or touches the engine.

#include "MixerGestures.h"
#include "MixerLayout.h"
#include "MixerMeters.h"

#include <commands/FrameTick.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw::mix
{

class MixerPanel : public juce::Component
{
public:
    MixerPanel();
    ~MixerPanel() override;

    // State the window writes before a repaint.
    const Song* song = nullptr;
    MixMeters* meters = nullptr;
    // Mute (bit 0) and solo (bit 1) of a strip by its code.
    std::function<int (int code)> flagsOf;
    bool pointedAtMaster = false;
    // The track strip armed for MIDI learn (-1 none) and whether for its pan.
    std::function<int()> learnTrackOf;
    std::function<bool()> learnPanOf;
    // Off: the meters are not read on the tick (the snapshot run stages them).
    bool meterTicks = true;

    // The gesture callbacks, and those of the menus and the "+" column.
    MixerActions& actions() noexcept { return gestures.actions; }
    std::function<void (int track)> onRename, onDeleteTrack;
    std::function<void (int bus)> onDeleteBus;
    std::function<void (int track, const juce::String& colour)> onColour;
    std::function<void (const juce::String& kind)> onAddBus;
    std::function<void()> onPointMaster;

    Layout layout() const;
    int getScrollX() const noexcept { return scrollX; }
    void setScrollFromThumbX (float x);
    const HeldMeters& heldMeters() const noexcept { return held; }
    float vuDb() const noexcept { return vu.vuDb; }
    int timerTicks() const noexcept { return ticks; }
    int layerRenderCount() const noexcept { return layerRenders; }
    // Makes the strips' still layer for the panel's size now, ahead of the
    // first paint at that size (exactly the layer that paint would make; a
    // layer already kept for what the panel shows is kept).
    void prepareLayer();
    // One meter step (20 a second while the panel shows; the shared frame
    // tick calls them, several at once on a watch beat).
    void meterTick();
    // Frames elapsed on the shared tick: the meter steps they stand for.
    void frames (int count);
    // Nothing on the strips moves: no level above the floor, no held peak
    // falling, the needle at rest.
    bool metersAtRest() const;
    // One line for the snapshot run: strip counts, width and lit meters.
    juce::String census() const;

    // The menus as data (ids as the handlers use them).
    juce::PopupMenu stripMenu (int code) const;
    void runStripMenu (int code, int result);
    static juce::PopupMenu busAddMenu();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void paintStrip (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& name, juce::Colour c,
                     double gainDb, double pan, float levelDb, bool master, float heldDb, int muteSolo,
                     bool showPan, const SongTrack* track, const std::vector<SongFx>* fx, int code);

private:
    juce::String layerKey (const Layout& l) const;
    // Renders the still layer when what it shows or its size changed.
    void keepLayer (const Layout& l);
    // One pass of the picture: the still layer (live false) or what moves over it.
    void paintScene (juce::Graphics& g, const Layout& l, bool live);
    void paintVu (juce::Graphics& g, juce::Rectangle<int> vuZone, float levelDb);
    float levelOf (int code) const { return meters != nullptr ? meters->levelOf (code) : silentDb; }
    int flags (int code) const { return flagsOf ? flagsOf (code) : 0; }

    MixerGestures gestures;
    HeldMeters held;
    VuNeedle vu;
    int scrollX = 0;
    bool thumbDrag = false;
    float thumbGrab = 0.0f;
    int ticks = 0;
    veskdaw::FrameTick::Steps meterSteps { 20 };
    veskdaw::FrameTick::Subscription frameTick;
    juce::Image layer;
    juce::String layerKeyNow;
    int layerRenders = 0;
    int stripParts = 3; // paintStrip draws: 1 the still parts, 2 the moving ones, 3 both

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerPanel)
};

} // namespace veskdaw::mix
