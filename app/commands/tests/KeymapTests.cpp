/*
 * Checks how presses find their actions and how two JSON layers change the bindings. A small table
 * is built in code, a dialect file is laid over it and the user's overlay over that, so the
 * overlay has the last word. Each action logs a word when it runs, which shows who got a press
 * when several actions could match. The last tests cover storing the dialect name in the overlay
 * and applying both layers in one call.
 */
#include "commands/Keymap.h"
#include "commands/KeymapLayers.h"

#include <gtest/gtest.h>

namespace
{
// A table with both kinds of binding: a KeyPress, or a typed character with an empty KeyPress
// before it. An empty condition means the action is open at all times. The lambdas capture this,
// so the fixture must stay where it was built.
struct Fixture
{
    Keymap km;
    juce::StringArray ran;
    bool typing = false, liveShowing = false;
    juce::TemporaryFile dialectFile { ".json" }, overlayFile { ".json" };

    Fixture()
    {
        auto log = [this] (const char* id) { return [this, id] { ran.add (id); }; };
        auto notTyping = [this] { return ! typing; };
        km.add ("transport.play", "play / stop", "TRANSPORT + VIEW", 0, juce::KeyPress (juce::KeyPress::spaceKey), 0, "space", {}, log ("play"));
        km.add ("transport.loop", "loop playback", "TRANSPORT + VIEW", 0, {}, 'l', "L", notTyping, log ("loop"));
        km.add ("view.zoomIn", "zoom", "TRANSPORT + VIEW", 0, {}, '+', "+  -", notTyping, log ("zoomIn"));
        km.add ("view.zoomIn2", "", "TRANSPORT + VIEW", 0, {}, '=', "", notTyping, log ("zoomIn2")).hidden = true;
        km.add ("grid.flip", "flip", "TRANSPORT + VIEW", 0, {}, 'g', "G", notTyping, log ("grid"));
        km.add ("live.scene5", "", "TRANSPORT + VIEW", 0, {}, '5', "", [this] { return ! typing && liveShowing; }, log ("scene5")).hidden = true;
        km.add ("view.mix", "", "TRANSPORT + VIEW", 0, juce::KeyPress (juce::KeyPress::F6Key), 0, "", {}, log ("mix")).hidden = true;
        km.add ("edit.undo", "undo", "TRANSPORT + VIEW", 0, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0), 0, "ctrl+Z", {}, log ("undo"));
        // Its condition is false at all times, so the up key shows that a matching binding alone
        // does not handle a press.
        km.add ("block.transposeUp", "transpose", "ARRANGE", 1, juce::KeyPress (juce::KeyPress::upKey), 0, "up/down", [] { return false; }, log ("up"));
    }

    bool typed (juce::juce_wchar c, int mods = 0)
    {
        // Passes the character both as key code and as text, so one press can match a typed
        // binding or a plain key.
        return km.handle (juce::KeyPress ((int) c, juce::ModifierKeys (mods), c));
    }
    void write (juce::TemporaryFile& f, const char* json) { f.getFile().replaceWithText (json); }
};
} // namespace

TEST (Keymap, DispatchesTypedAndKeyBindingsWithConditions)
{
    Fixture f;
    EXPECT_TRUE (f.km.handle (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_TRUE (f.typed ('l'));
    EXPECT_TRUE (f.typed ('L', juce::ModifierKeys::shiftModifier));   // shift+l is the same typed l
    EXPECT_TRUE (f.typed ('+', juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (f.typed ('l', juce::ModifierKeys::ctrlModifier));   // a chord never matches a typed binding
    EXPECT_TRUE (f.km.handle (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (f.km.handle (juce::KeyPress (juce::KeyPress::upKey)));   // condition false, nothing else matches
    f.typing = true;
    EXPECT_FALSE (f.typed ('l'));
    EXPECT_EQ (f.ran, (juce::StringArray { "play", "loop", "loop", "zoomIn", "undo" }));
}

TEST (Keymap, LayersRebindAndTakeKeysFromEarlierOwners)
{
    Fixture f;
    // Takes in each kind of entry: "_note" is skipped, the number 5 is read as the text "5", and a
    // lone space is refused as a binding.
    f.write (f.dialectFile, R"({"_note": "x", "view.zoomIn": "H", "grid.flip": "j", "nope.none": "k", "view.mix": 5, "transport.loop": " "})");
    f.write (f.overlayFile, R"({"_dialect": "cubase", "grid.flip": "x"})");
    // zoomIn, grid.flip and view.mix accepted; the unknown id and the refused text are not counted.
    EXPECT_EQ (f.km.loadDialect (f.dialectFile.getFile()), 3);
    // Only grid.flip counts, since "_dialect" is a setting and not a binding. It moves from the
    // dialect's j to x.
    EXPECT_EQ (f.km.loadUserOverlay (f.overlayFile.getFile()), 1);

    EXPECT_TRUE (f.typed ('h'));
    EXPECT_FALSE (f.typed ('+'));
    // Rebinding zoomIn frees only its own key; zoomIn2 is a separate action and keeps =.
    EXPECT_TRUE (f.typed ('='));
    EXPECT_TRUE (f.typed ('x'));
    EXPECT_FALSE (f.typed ('j'));
    EXPECT_TRUE (f.typed ('l'));   // the refused rebind kept the old binding
    EXPECT_EQ (f.km.find ("view.zoomIn")->keyText, "H");

    // "5" is a key, not a typed binding: the scene keeps typed 5 while the live grid shows.
    f.liveShowing = true;
    EXPECT_TRUE (f.typed ('5'));
    f.liveShowing = false;
    // With the scene's condition now false, the same press goes on to view.mix, so the log ends in
    // scene5, then mix.
    EXPECT_TRUE (f.typed ('5'));
    EXPECT_EQ (f.ran, (juce::StringArray { "zoomIn", "zoomIn2", "grid", "loop", "scene5", "mix" }));
}

TEST (Keymap, BrokenOrMissingLayersGiveNothing)
{
    Fixture f;
    EXPECT_EQ (f.km.loadDialect (juce::File ("/no/such/file.json")), 0);
    f.write (f.dialectFile, "{ not json");
    EXPECT_EQ (f.km.loadDialect (f.dialectFile.getFile()), 0);
    // Valid JSON, but an array and not an object, so it holds no bindings to read.
    f.write (f.dialectFile, R"(["grid.flip", "x"])");
    EXPECT_EQ (f.km.loadDialect (f.dialectFile.getFile()), 0);
    EXPECT_TRUE (f.typed ('g'));
}

TEST (Keymap, StoringTheDialectKeepsTheUsersBindings)
{
    // TemporaryFile only picks a name, so the first dialectOf reads a file that does not exist
    // yet.
    juce::TemporaryFile overlay (".json");
    EXPECT_EQ (Keymap::dialectOf (overlay.getFile()), "");
    overlay.getFile().replaceWithText (R"({"grid.flip": "x", "_mine": 1})");
    ASSERT_TRUE (Keymap::storeDialect (overlay.getFile(), "fl"));
    EXPECT_EQ (Keymap::dialectOf (overlay.getFile()), "fl");
    const auto text = overlay.getFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\"grid.flip\": \"x\""));
    EXPECT_TRUE (text.contains ("\"_mine\": 1"));
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 1);   // one line
}

TEST (KeymapLayers, TheNamedDialectThenTheUsersOwnBindingsWithALineEach)
{
    // lines holds the expected report joined with "|", and flipKey the key text grid.flip ends up
    // with. In the first case the dialect sets two bindings, with grid.flip on j, and the overlay
    // then moves it to x.
    struct Case { const char* overlay; bool dialectFile; const char* lines; const char* flipKey; };
    const Case cases[] {
        { R"({"_dialect": "cubase", "grid.flip": "x"})", true, "[ui] keymap dialect 'cubase': 2 bindings|[ui] keymap: 1 user bindings loaded", "x" },
        { R"({"_dialect": "cubase"})", true, "[ui] keymap dialect 'cubase': 2 bindings", "j" },
        // "fresh" is the table's own keys; a dialect without its file binds nothing.
        { R"({"_dialect": "fresh"})", true, "", "G" },
        { R"({"_dialect": "cubase"})", false, "", "G" },
        // A name from the overlay stays inside the dialect folder: never the
        // file beside it.
        { R"({"_dialect": "../cubase"})", false, "", "G" },
        { R"({"grid.flip": "x"})", true, "[ui] keymap: 1 user bindings loaded", "x" },
    };
    for (const auto& c : cases)
    {
        // A new table for each case, or bindings from the case before would still be in place.
        Fixture f;
        const juce::TemporaryFile folder;
        const auto dialects = folder.getFile().getChildFile ("keymaps");
        ASSERT_TRUE (dialects.createDirectory());
        if (c.dialectFile)
            dialects.getChildFile ("cubase.json").replaceWithText (R"({"grid.flip": "j", "view.zoomIn": "H"})");
        // A decoy one level above the dialect folder: if "../cubase" were followed, grid.flip
        // would show q and not G.
        folder.getFile().getChildFile ("cubase.json").replaceWithText (R"({"grid.flip": "q"})");
        f.write (f.overlayFile, c.overlay);
        const KeymapLayers layers { dialects, f.overlayFile.getFile() };
        EXPECT_EQ (layers.apply (f.km).joinIntoString ("|"), c.lines) << c.overlay;
        EXPECT_EQ (f.km.find ("grid.flip")->keyText, c.flipKey) << c.overlay;
        // The folder has contents by now, and TemporaryFile's own cleanup does not delete
        // recursively.
        folder.getFile().deleteRecursively();
    }
}
