// The tune report read from its file and laid out for the panel: complete,
// empty and malformed reports, the row order and colours, the cents text and
// the row plan with its footer.

#include "tune/TuneReport.h"

#include <gtest/gtest.h>

using namespace veskdaw::tune;

namespace
{
struct TempFile
{
    juce::File file = juce::File::createTempFile (".report.json");
    ~TempFile() { file.deleteFile(); }
};

const char* completeReport = R"({"stats": {"corrected": 3, "events": 4, "median_abs_cents_off": 21.5, "resynth_pct": 37.2},
  "notes": [
    {"beat0": 4.0, "sung": "A4", "target_name": "A4", "cents_moved": -23, "reason": "chord Am"},
    {"beat0": 5.25, "sung": "C5", "target_name": "C5", "cents_moved": 80, "reason": "held: within 15 cents"},
    {"beat0": 6.5, "sung": "E5", "target_name": "E5", "cents_moved": 4, "reason": "guide"},
    {"beat0": 7.75, "sung": "B4", "target_name": "C5", "cents_moved": 140, "reason": "key Am"},
    "not an object"
  ]})";
} // namespace

TEST (TuneReportFile, CompleteEmptyAndMalformedReports)
{
    TempFile f;
    juce::String error;

    f.file.replaceWithText (completeReport);
    const auto full = readReport (f.file, error);
    ASSERT_TRUE (full.getDynamicObject() != nullptr) << error;
    EXPECT_EQ (summaryLine (full), "notes 3/4   median off 21.5c   vocoder touched 37.2% (rest bit-exact)");
    EXPECT_EQ (tunedStatus (full, "Vox"), "tuned Vox: 3/4 notes - median 21.5c off - vocoder 37.2% - undo reverts");
    const auto rows = sortedRows (full);
    ASSERT_EQ (rows.size(), 4u);   // the entry that is no object is skipped
    EXPECT_EQ (rows[0].cents, 140.0);
    EXPECT_EQ (rows[0].target, "C5");
    EXPECT_EQ (rows[1].cents, 80.0);
    EXPECT_EQ (rows[2].cents, -23.0);
    EXPECT_EQ (rows[3].beat0, 6.5);

    // No notes and no stats: zeros in the summary, no rows.
    f.file.replaceWithText (R"({"notes": []})");
    const auto empty = readReport (f.file, error);
    ASSERT_TRUE (empty.getDynamicObject() != nullptr);
    EXPECT_EQ (summaryLine (empty), "notes 0/0   median off 0c   vocoder touched 0% (rest bit-exact)");
    EXPECT_TRUE (sortedRows (empty).empty());
    f.file.replaceWithText (R"({"stats": {"corrected": 1, "events": 1}, "notes": "many"})");
    EXPECT_TRUE (sortedRows (readReport (f.file, error)).empty());

    // Malformed: cut JSON, an array, a missing file.
    for (const char* text : { R"({"stats": {"corrected": 3)", "[1, 2, 3]", "" })
    {
        f.file.replaceWithText (text);
        error = {};
        EXPECT_TRUE (readReport (f.file, error).isVoid()) << text;
        EXPECT_TRUE (error.isNotEmpty()) << text;
    }
    f.file.deleteFile();
    EXPECT_TRUE (readReport (f.file, error).isVoid());
}

TEST (TuneReportRows, ToneAndCentsText)
{
    struct Case { double cents; const char* reason; Tone tone; const char* text; };
    const Case cases[] = {
        { 14.9, "key Am", Tone::mute, "+14.9c" },
        { -15, "chord F", Tone::accent, "-15c" },
        { 59.5, "", Tone::accent, "+59.5c" },
        { -60, "", Tone::warn, "-60c" },
        { 200, "", Tone::warn, "+200c" },
        { 80, "held: within 15 cents", Tone::mute, "+80c" },
        { 3, "guide", Tone::guide, "+3c" },
        { 0, "", Tone::mute, "0c" },
        { 12.345678, "", Tone::mute, "+12.3457c" },
    };
    for (const auto& c : cases)
    {
        NoteRow r;
        r.cents = c.cents;
        r.reason = c.reason;
        EXPECT_EQ (toneOf (r), c.tone) << c.cents;
        EXPECT_EQ (centsText (c.cents), c.text);
    }
}

TEST (TuneReportRows, PlanAndFooter)
{
    // room for 5 rows and 100 notes: 4 rows and the footer
    auto p = planRows (100, 75, 0);
    EXPECT_EQ (p.shown, 4);
    EXPECT_TRUE (p.footer);
    EXPECT_EQ (footerText (p.first, 100 - p.shown), "96 BELOW (WHEEL SCROLLS, BIGGEST FIRST)  -  CLICK A ROW TO HEAR IT");
    // wheeled past the end: clamped so the rows never run past the last note
    p = planRows (100, 75, 500);
    EXPECT_EQ (p.first, 96);
    EXPECT_EQ (footerText (p.first, 100 - (p.first + p.shown)), "96 ABOVE / 0 BELOW (WHEEL SCROLLS, BIGGEST FIRST)  -  CLICK A ROW TO HEAR IT");
    // everything fits: no footer, no scrolling
    p = planRows (5, 75, 3);
    EXPECT_EQ (p.shown, 5);
    EXPECT_FALSE (p.footer);
    EXPECT_EQ (p.first, 0);
    p = planRows (3, 10, 0);
    EXPECT_EQ (p.shown, 0);
    EXPECT_TRUE (p.footer);
}
