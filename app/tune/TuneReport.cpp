/*
 * Turns a tune pass's JSON report into display data, holding no state between calls. A report that
 * passes readReport is known only to be an object, so the later functions check each value they
 * take from it and fall back to zero, empty text or no rows. Rows from sortedRows feed toneOf and
 * centsText, while planRows decides from the row count alone which slice is visible.
 */
#include "tune/TuneReport.h"

#include "song/SongJson.h"

#include <algorithm>
#include <cmath>

namespace veskdaw::tune
{

namespace
{
constexpr juce::int64 kMaxReportBytes = (juce::int64) 16 << 20;

// Booleans and numeric strings do not count, so a "cents_moved" of "12" reads as 0.
bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

double number (const juce::var& v)
{
    if (! isNumber (v))
        return 0.0;
    const double d = v;
    // A NaN would break the ordering that sortedRows' comparison relies on, so non-finite values
    // become 0.
    return std::isfinite (d) ? d : 0.0;
}

juce::String text (const juce::var& v)
{
    return v.isString() ? v.toString() : juce::String();
}
} // namespace

juce::var readReport (const juce::File& file, juce::String& error)
{
    juce::var v;
    if (! readJsonFile (file, v, &error, kMaxReportBytes))
        return {};
    // Valid JSON can still be an array or a bare number; these are turned down here with their own
    // error text.
    if (v.getDynamicObject() == nullptr)
    {
        error = "not a JSON object";
        return {};
    }
    return v;
}

juce::String statText (const juce::var& report, const char* key)
{
    const auto v = report["stats"][key];
    if (v.isVoid() || v.isUndefined() || v.getDynamicObject() != nullptr || v.isArray())
        return "0";
    return v.toString();
}

juce::String summaryLine (const juce::var& report)
{
    return "notes " + statText (report, "corrected") + "/" + statText (report, "events") + "   median off "
           + statText (report, "median_abs_cents_off") + "c" + "   vocoder touched " + statText (report, "resynth_pct")
           + "% (rest bit-exact)";
}

juce::String tunedStatus (const juce::var& report, const juce::String& trackName)
{
    return "tuned " + trackName + ": " + statText (report, "corrected") + "/" + statText (report, "events")
           + " notes - median " + statText (report, "median_abs_cents_off") + "c off - vocoder "
           + statText (report, "resynth_pct") + "% - undo reverts";
}

std::vector<NoteRow> sortedRows (const juce::var& report)
{
    std::vector<NoteRow> rows;
    const auto* notes = report["notes"].getArray();
    if (notes == nullptr)
        return rows;
    rows.reserve ((size_t) notes->size());
    for (const auto& n : *notes)
    {
        if (n.getDynamicObject() == nullptr)
            continue;
        NoteRow r;
        r.beat0 = number (n["beat0"]);
        r.cents = number (n["cents_moved"]);
        r.sung = text (n["sung"]);
        r.target = text (n["target_name"]);
        r.reason = text (n["reason"]);
        rows.push_back (std::move (r));
    }
    // Size counts, not direction: -40 sorts before 25. Equal sizes keep the report's order.
    std::stable_sort (rows.begin(), rows.end(),
                      [] (const NoteRow& a, const NoteRow& b) { return std::abs (a.cents) > std::abs (b.cents); });
    return rows;
}

Tone toneOf (const NoteRow& r)
{
    const double c = std::abs (r.cents);
    // 14.9 is mute, 15 is accent and 60 is warn; the reason checks below can override this.
    auto tone = c < 15.0 ? Tone::mute : c < 60.0 ? Tone::accent : Tone::warn;
    if (r.reason == "guide")
        tone = Tone::guide;
    if (r.reason.startsWith ("held"))
        tone = Tone::mute;
    return tone;
}

juce::String centsText (double cents)
{
    // the shortest general notation, at most six significant digits
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%g", cents);
    return (cents > 0.0 ? "+" : "") + juce::String (buf) + "c";
}

RowPlan planRows (int noteCount, int height, int scroll)
{
    RowPlan p;
    const int fit = std::max (height, 0) / 15;
    const int count = std::max (noteCount, 0);
    p.footer = count > fit;
    // The footer takes one line from the rows. With 10 notes in 100 pixels, 6 lines fit, so 5 rows
    // show and scroll is held to 0..5.
    p.shown = p.footer ? std::max (fit - 1, 0) : count;
    p.first = std::clamp (scroll, 0, std::max (count - p.shown, 0));
    return p;
}

juce::String footerText (int scroll, int below)
{
    return (scroll > 0 ? juce::String (scroll) + " ABOVE / " : juce::String()) + juce::String (std::max (below, 0))
           + " BELOW (WHEEL SCROLLS, BIGGEST FIRST)  -  CLICK A ROW TO HEAR IT";
}

} // namespace veskdaw::tune
