// The rail, the preset browser and the song picker as components: their
// rows, gestures and a few probed pixels (no whole-image comparisons).
#include "browser/BrowserRail.h"
#include "browser/PresetBrowser.h"
#include "browser/SongPicker.h"

#include <commands/look/Theme.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto pos = p.toFloat();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, t, pos, t, 1, false);
}

// Is the colour near `want` (each channel within tol)?
bool near (juce::Colour got, juce::Colour want, int tol)
{
    return std::abs (got.getRed() - want.getRed()) <= tol && std::abs (got.getGreen() - want.getGreen()) <= tol
           && std::abs (got.getBlue() - want.getBlue()) <= tol;
}

struct Panels : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

// Text boxes tell their listeners from the message loop.
void typeInto (juce::TextEditor& box, const juce::String& text)
{
    box.setText (text);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
} // namespace

TEST_F (Panels, RailRowsClicksAndPaint)
{
    BrowserRail rail;
    rail.setSize (200, 500);
    rail.lists.instruments = { "kick_punch", "bass_warm" };
    rail.lists.crate = { "loop_a" };
    rail.lists.crateLabels["loop_a"] = "124 - Am";
    rail.refilter();
    // INSTRUMENTS, DRUMS, BASS, CRATE, loop_a
    ASSERT_EQ (rail.rows.size(), 5u);
    std::vector<juce::String> selects, activates;
    rail.onSelect = [&] (const BrowserRail::Item& i) { selects.push_back (i.name); };
    rail.onActivate = [&] (const juce::String& s, const juce::String& n) { activates.push_back (s + ":" + n); };

    auto& content = rail.getContent();
    EXPECT_EQ (content.getHeight(), 21 * 5 + 8);
    // a press on the DRUMS header opens it
    content.mouseDown (pressAt (content, { 50, 4 + 21 * 1 + 5 }));
    ASSERT_EQ (rail.rows.size(), 6u);
    EXPECT_EQ (rail.rows[2].name, "kick_punch");
    // a click selects and reports; a second clears and reports nothing
    content.mouseDown (pressAt (content, { 50, 4 + 21 * 2 + 5 }));
    EXPECT_EQ (rail.selected, 2);
    content.mouseDown (pressAt (content, { 50, 4 + 21 * 2 + 5 }));
    EXPECT_EQ (rail.selected, -1);
    EXPECT_EQ (selects, std::vector<juce::String> ({ "kick_punch" }));
    // a right click on a header toggles it, no menu
    content.mouseDown (pressAt (content, { 50, 4 + 21 * 1 + 5 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rail.rows.size(), 5u);
    // double-click: a crate row activates (audition)
    rail.doubleClickRow (4);
    EXPECT_EQ (activates, std::vector<juce::String> ({ "CRATE:loop_a" }));
    EXPECT_EQ (rail.displayOf (rail.rows[4]), "loop_a   124 - Am");
    // typing a filter opens everything and clears the selection
    rail.selected = 4;
    typeInto (rail.getFilter(), "kick");
    EXPECT_EQ (rail.selected, -1);
    ASSERT_EQ (rail.rows.size(), 3u);
    EXPECT_EQ (rail.rows[2].name, "kick_punch");

    // painted: the selected row's marker bar in the family colour
    rail.selected = 2;
    rail.resized();
    const auto shot = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    const auto drums = theme::familyColour ("kick_punch");
    const auto marker = shot.getPixelAt (7, 4 + 21 * 2 + 10);
    EXPECT_TRUE (near (marker, drums, 40)) << marker.toDisplayString (true);
    // below the last row nothing is painted
    EXPECT_EQ (shot.getPixelAt (50, 4 + 21 * 3 + 5).getAlpha(), 0);
}

TEST_F (Panels, PresetBrowserCountSearchAndReports)
{
    PresetBrowser b;
    b.setSize (230, 400);
    EXPECT_EQ (b.countText(), "0 sounds");
    b.setEntries ({ { "Odin2", "Deep Sub", "Bass" }, { "TAL-U-NO-LX", "Dark Choir", "Pad" }, { "Surge XT", "Air", "Pad" } });
    EXPECT_EQ (b.countText(), "3 sounds");
    typeInto (b.getSearch(), "dark");
    EXPECT_EQ (b.countText(), "2 matches");
    ASSERT_NE (b.shownEntry (0), nullptr);
    EXPECT_EQ (b.shownEntry (0)->name, "Deep Sub");

    juce::StringArray heard, applied;
    b.onAudition = [&] (const PresetBrowser::Entry& e) { heard.add (e.name); };
    b.onApply = [&] (const PresetBrowser::Entry& e) { applied.add (e.name); };
    auto& content = b.getContent();
    content.mouseDown (pressAt (content, { 40, 4 + 22 + 3 }));
    content.mouseDoubleClick (pressAt (content, { 40, 4 + 22 + 3 }));
    content.mouseDown (pressAt (content, { 40, 4 + 22 * 5 }));
    EXPECT_EQ (heard, juce::StringArray ({ "Dark Choir" }));
    EXPECT_EQ (applied, juce::StringArray ({ "Dark Choir" }));

    // the search text stays across loads
    juce::TemporaryFile lib (".json");
    lib.getFile().replaceWithText (R"({"vst_presets": [{"plugin": "P", "name": "dark one", "category": "x"},
                                                        {"plugin": "P", "name": "light", "category": "x"}]})");
    b.loadLibrary (lib.getFile());
    EXPECT_EQ (b.countText(), "1 match");
    typeInto (b.getSearch(), "nothing like it");
    const auto shot = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (b.countText(), "0 matches");
    // "no matches" is painted in the middle: some light pixel there
    bool light = false;
    for (int x = content.getWidth() / 2 - 30; x < content.getWidth() / 2 + 30; ++x)
        for (int y = content.getHeight() / 2 - 6; y < content.getHeight() / 2 + 6; ++y)
            light = light || shot.getPixelAt (x, y).getBrightness() > 0.2f;
    EXPECT_TRUE (light);
}

TEST_F (Panels, SongPickerKeysPicksAndCloses)
{
    juce::TemporaryFile tmp;
    const auto songs = tmp.getFile();
    songs.createDirectory();
    for (auto* n : { "alpha", "beta", "gamma" })
        songs.getChildFile (juce::String (n) + ".json").replaceWithText ("{}");
    SongPicker p ("beta", songs);
    p.setSize (1000, 700);
    p.setAnchor ({ 400, 40, 150, 30 });
    p.resized();
    EXPECT_EQ (p.getCard(), juce::Rectangle<int> (400, 74, 340, 152));
    EXPECT_EQ (p.getList().getSelectedRow(), (int) std::distance (p.getShown().begin(),
               std::find_if (p.getShown().begin(), p.getShown().end(), [&] (int i) { return p.getRows()[(size_t) i].name == "beta"; })));

    juce::StringArray picked;
    int closed = 0;
    p.onPick = [&] (const juce::String& s) { picked.add (s); };
    p.onClose = [&] { ++closed; };
    p.getAzButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (p.isNewestFirst());
    EXPECT_EQ (p.getList().getSelectedRow(), 1); // beta in A-Z
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (p.getList().getSelectedRow(), 2);
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (picked, juce::StringArray ({ "gamma" }));
    EXPECT_FALSE (p.keyPressed (juce::KeyPress ('x')));
    // a press outside the card closes; inside does nothing
    p.mouseDown (pressAt (p, { 420, 100 }));
    EXPECT_EQ (closed, 0);
    p.mouseDown (pressAt (p, { 10, 600 }));
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closed, 2);

    // painted: the window dimmed outside the card, the card lighter than the dim
    const auto shot = p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f);
    EXPECT_NEAR (shot.getPixelAt (10, 600).getFloatAlpha(), 0.45f, 0.02f);
    EXPECT_EQ (shot.getPixelAt (405, 200).getAlpha(), 255);
    songs.deleteRecursively();
}
