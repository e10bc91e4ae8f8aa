#pragma once
// One card of an action rail: what a receipt (or an analysis, or the current
// selection) changed, with a small picture of that part of the song. The card
// keeps its own copies of the song's parts (`retarget` refreshes them while
// the card is live) and paints its frame and, per kind, its body. The body
// painters and their helpers are in ActionCardBodies.cpp.

#include "producer/Receipts.h"

#include <song/Song.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace veskdaw
{

class ActionCard : public juce::Component
{
public:
    using Kind = CardKind;
    using Clock = std::function<juce::uint32()>;

    struct DnaDot
    {
        float start = 0.0f, pitch = 0.0f, vel = 0.0f;
    };

    // The states a card goes through.
    static constexpr int kLive = -1, kSettled = 0, kKept = 1, kPassed = 2, kSelection = 3;

    ActionCard (Kind kind, const juce::String& label, const juce::String& target, const juce::String& summary,
                Clock clock = {});

    // The card's height in px at a width; changes nothing.
    int preferredHeight (int width) const;
    // Refreshes the copies from the song while the card is live; true when it ran.
    bool retarget (const Song& song);
    // The entrance alpha and transform for the current time.
    void applyEntrance();

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::uint32 now() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }

    // ---- shared by the body painters ----------------------------------------
    // "gain " + gainDb with one decimal + "dB".
    juce::String gainLabel() const;
    // The knob position 0..1 of a parameter value, by the parameter's name.
    static float knobNorm (const juce::String& name, float value);
    // The short label of an effect: id without "fx_" / "vst3:", "(..)" when
    // bypassed, " ." + the parameter count when it has any.
    static juce::String chipLabel (const SongFx& fx);
    static void drawKnob (juce::Graphics&, float cx, float cy, float r, float v, juce::Colour k, bool dim);
    // The device tile's name: id without "fx_", else without "vst3:", else
    // after its last "/"; upper-cased, at most 13 characters.
    static juce::String deviceName (const juce::String& id);
    // "pan C", "pan L25", "pan R50"...
    static juce::String panText (double pan);
    // The parameters that become knobs: the priority names first, then the
    // others in key order, at most `most`.
    static std::vector<std::pair<juce::String, float>> deviceKnobs (const ParamMap& params, int most);
    static std::vector<std::pair<juce::String, float>> soundKnobs (const ParamMap& params, int most);
    // The header text of the label ("tool x3" once merged).
    juce::String headerLabel() const;
    // The accent colour of a state.
    static juce::Colour stateColour (int state);
    // The body area of a card of that size (card coordinates).
    static juce::Rectangle<float> bodyArea (juce::Rectangle<float> cardBounds);

    // The body painters (area in card coordinates).
    void paintDevices (juce::Graphics&, float x, float y, float w, float h, juce::Colour accent) const;
    void paintSound (juce::Graphics&, float x, float y, float w, float h) const;
    void paintMix (juce::Graphics&, float x, float y, float w, float h) const;
    void paintSends (juce::Graphics&, float x, float y, float w, float h) const;
    void paintMotion (juce::Graphics&, float x, float y, float w, float h, juce::Colour accent) const;
    void paintBuses (juce::Graphics&, float x, float y, float w, float h, juce::Colour accent) const;
    void paintEars (juce::Graphics&, float x, float y, float w, float h) const;

    // ---- the card's data ------------------------------------------------------
    const Kind kind;
    bool pinned = false;
    juce::String label, target, summary;
    int count = 1;
    int state = kLive;
    float spin = 0.0f;
    juce::uint32 entranceStart = 0;
    float entranceDx = 0.0f;
    juce::uint32 lastTouch = 0;
    juce::uint32 copiedAt = 0;
    std::vector<SongFx> fx;
    std::vector<SongBus> buses;
    std::vector<SongSend> sends;
    std::vector<SongAuto> lanes;
    juce::String sourceId, sourcePreset;
    ParamMap params;
    std::vector<DnaDot> dots;
    float notesEnd = 0.0f;
    double gainDb = 0.0, pan = 0.0;
    bool hasMix = false;
    juce::String earsWhich;
    double earsPeak = 0.0, earsLufs = 0.0;
    int earsClipped = 0;

    // Where the clipboard text goes (the system clipboard unless replaced).
    std::function<void (const juce::String&)> copyToClipboard;

private:
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE (ActionCard)
};

// The header tag of a kind ("FX", "SOUND", ...); empty for unknown kinds.
juce::String cardTag (int kind);

// The four-point live star shows only on wide cards with a short label.
bool cardShowsStar (int cardWidth, const juce::String& label);

// The entrance at `elapsed` ms: alpha e (smoothstep of elapsed / 420), and
// while unfinished a scale about the card's centre of 0.955 + 0.045 e and a
// shift of (dx (1 - e), 14 (1 - e)).
struct CardEntrance
{
    float alpha = 1.0f;
    bool done = true;
    float scale = 1.0f, shiftX = 0.0f, shiftY = 0.0f;
};
CardEntrance cardEntranceAt (juce::uint32 elapsedMs, float entranceDx);

} // namespace veskdaw
