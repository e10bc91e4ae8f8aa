#pragma once
// The mixer's geometry and value maths as plain functions of the panel size,
// the strip width and the song's counts: where every strip, the "+" column
// and the scroll bar sit, the zones inside a strip, and the dB and pan curves
// of faders, send knobs and meters. Every paint and every mouse handler
// recomputes it; nothing here is cached.

#include <juce_graphics/juce_graphics.h>

namespace veskdaw::mix
{

// Strip codes, as the callbacks name strips: a track index (0 and up), the
// master (-1) or return bus k (-2 - k).
constexpr int masterCode = -1;
constexpr int busCode (int bus) noexcept { return -2 - bus; }
constexpr int busOfCode (int code) noexcept { return -2 - code; }

// The rows of one strip.
struct Zones
{
    juce::Rectangle<int> name, pan, muteSolo, sends, inserts, vu, fader, readout;
};

Zones stripZones (juce::Rectangle<int> r, bool master);

// Strip width for a panel width and strip count (tracks + buses + master):
// the free width shared out, at most 100 px and never under 76.
int stripWidthFor (int width, int strips);

struct Layout
{
    int width = 0, height = 0;
    int stripW = 76;
    int tracks = 0, buses = 0;
    int scrollX = 0;

    // A layout with the strip width for its size and counts.
    static Layout make (int width, int height, int tracks, int buses, int scrollX = 0);

    int masterX() const { return width - stripW - 10; }
    int busX (int k) const { return width - stripW - 12 - (buses - k) * (stripW + 6); }
    int busLeft() const { return buses > 0 ? width - stripW - 12 - buses * (stripW + 6) : masterX(); }
    // The track area ends here (exclusive); track strips scroll inside it.
    int trackAreaEnd() const { return busLeft() - 32; }
    int trackX (int i) const { return 8 + i * (stripW + 6) - scrollX; }
    // How far the track strips overflow their area (<= 0: they fit).
    int overflow() const { return 10 + tracks * (stripW + 6) - trackAreaEnd(); }
    int maxScroll() const { return juce::jmax (0, overflow()); }
    int clampScroll (int s) const { return juce::jlimit (0, maxScroll(), s); }
    // Strip height: the scroll bar takes 12 px while the strips overflow.
    int stripH() const;

    juce::Rectangle<int> trackStrip (int i) const { return { trackX (i), 8, stripW, stripH() }; }
    juce::Rectangle<int> busStrip (int k) const { return { busX (k), 8, stripW, stripH() }; }
    juce::Rectangle<int> masterStrip() const { return { masterX(), 8, stripW, stripH() }; }
    juce::Rectangle<int> plusColumn() const { return { busLeft() - 28, 8, 20, stripH() }; }

    // The scroll bar (only while the strips overflow): track length, thumb.
    int barLength() const { return busLeft() - 48; }
    juce::Rectangle<int> thumb() const;
    // True when (x, y) lies in the band a press on the scroll bar takes.
    bool inScrollBand (int x, int y) const;
    // The scroll that puts the thumb's left edge at x.
    int scrollForThumbX (float x) const;
    // The scroll after a wheel move (horizontal delta preferred).
    int scrollForWheel (float deltaX, float deltaY) const;
    // Shown track strips that intersect the visible track area.
    bool trackVisible (int i) const { return trackX (i) + stripW > 0 && trackX (i) < trackAreaEnd(); }
};

// ---- values ----------------------------------------------------------------

// The bottom of a fader's scale: -12 dB on the master, -24 dB elsewhere; the
// top is +6 dB.
inline double faderFloor (bool master) { return master ? -12.0 : -24.0; }
constexpr double faderTop = 6.0;
// The fader value at a pointer height inside the fader zone.
double faderDbAt (juce::Rectangle<int> fader, int y, bool master);
// The height of a value on the fader scale (clamped to the zone).
float faderYOf (juce::Rectangle<float> fader, double db, bool master);
// The pan at a pointer x inside the pan row (-1 .. 1).
double panAt (juce::Rectangle<int> pan, int x);
// The send level at a pointer height: 1.4 dB per px, -60 dB at 14 px below
// the send row's bottom, 0 dB at 43 px above that.
double sendDbAt (juce::Rectangle<int> sends, int y);
// The send knob cell a pointer x falls in (0 .. buses - 1).
int sendCellAt (juce::Rectangle<int> sends, int buses, int x);
// The filled fraction of a meter bar (-48 .. 0 dB).
float meterFraction (float db);
// The send knob's value arc fraction (-60 .. 0 dB).
float sendFraction (double db);

// The short label of an insert chip: the id without "fx_" or "vst3:" (the
// type when the id is empty), three characters, upper case.
juce::String chipLabel (const juce::String& id, const juce::String& type);

} // namespace veskdaw::mix
