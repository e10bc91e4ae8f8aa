#pragma once
// The report of a tune pass, as the tool writes it: "stats" (corrected,
// events, median_abs_cents_off, resynth_pct) and "notes" (one object a note:
// beat0, sung, target_name, cents_moved, reason). Reading it from its file,
// the status texts made from it, and the row plan the panel paints.
// Window-free.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw::tune
{

// The report file through the bounded reader. Void, with `error` set, when
// the file is missing, too large, not JSON or not an object.
juce::var readReport (const juce::File& file, juce::String& error);

// A stat's value as the panel writes it: the JSON value's text, "0" when
// missing.
juce::String statText (const juce::var& report, const char* key);

// "notes C/E   median off Mc   vocoder touched R% (rest bit-exact)".
juce::String summaryLine (const juce::var& report);

// "tuned <track>: C/E notes - median Mc off - vocoder R% - undo reverts".
juce::String tunedStatus (const juce::var& report, const juce::String& trackName);

// One note row.
struct NoteRow
{
    double beat0 = 0.0;
    double cents = 0.0;   // "cents_moved"
    juce::String sung, target, reason;
};

// The report's notes, biggest correction first; empty when "notes" is not
// an array (entries that are not objects are skipped).
std::vector<NoteRow> sortedRows (const juce::var& report);

// How a row is coloured: by its correction, then by its reason ("guide",
// then anything beginning "held").
enum class Tone { mute, accent, warn, guide };
Tone toneOf (const NoteRow&);

// "+12.5c", "-40c", "0c": the shortest general notation of the number.
juce::String centsText (double cents);

// Which rows a report area of `height` pixels below the summary shows.
struct RowPlan
{
    int first = 0;        // the clamped scroll position
    int shown = 0;        // rows drawn
    bool footer = false;  // more rows than fit: the last line is the footer
};
RowPlan planRows (int noteCount, int height, int scroll);

// The footer text: "[S ABOVE / ]B BELOW (WHEEL SCROLLS, BIGGEST FIRST)  -  CLICK A ROW TO HEAR IT".
juce::String footerText (int scroll, int below);

} // namespace veskdaw::tune
