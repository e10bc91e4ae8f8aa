#include "ProfileNames.h"
#include "RecordedCommands.h"
#include "commands/MenuModel.h"
#include "commands/Palette.h"

#include <song/JsonDom.h>

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

// A JSON object file's property names, in file order.
juce::StringArray objectKeys (const juce::File& f)
{
    juce::StringArray keys;
    const auto text = f.loadFileAsString();
    json::Document doc;
    if (! doc.parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), 64))
        return keys;
    const auto root = doc.toVar (0);
    if (auto* o = root.getDynamicObject())
        for (auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}
} // namespace

TEST (Commands, LookupAliasesAndReasons)
{
    CommandTable t;
    addBuiltInCommands (t, {});
    EXPECT_EQ (t.resolve ("view.mix"), "view.mix");
    EXPECT_EQ (t.resolve ("view.mixer"), "view.mix");        // the menu's old name
    EXPECT_EQ (t.resolve ("jam.vibe.next"), "jam.vibeNext"); // the profiles' name
    EXPECT_EQ (t.resolve ("view.nothing"), "");
    EXPECT_EQ (t.find ("edit.loop"), t.find ("transport.loop"));

    EXPECT_FALSE (t.run ("view.mix"));
    EXPECT_EQ (t.reason ("view.mixer"), "the mixer is not part of this build yet");
    EXPECT_EQ (t.reason ("view.nothing"), "no command view.nothing");
    EXPECT_FALSE (t.bind ("view.nothing", [] {}));

    juce::StringArray ran;
    ASSERT_TRUE (t.bindArg ("view.mixer", [&] (const juce::var& a) { ran.add ("mix" + a.toString()); }));
    EXPECT_TRUE (t.isAvailable ("view.mix"));
    EXPECT_TRUE (t.reason ("view.mix").isEmpty());
    EXPECT_TRUE (t.run ("view.mix", 3));
    EXPECT_TRUE (t.run ("view.mixer"));
    EXPECT_FALSE (t.run ("view.nothing"));
    EXPECT_EQ (ran, (juce::StringArray { "mix3", "mix" }));

    // Ids are unique; every alias names a command and is no id itself.
    juce::StringArray ids;
    for (auto& c : t.all())
    {
        EXPECT_FALSE (ids.contains (c.id)) << c.id;
        ids.add (c.id);
    }
    for (auto& [other, id] : t.aliases())
    {
        EXPECT_FALSE (ids.contains (other)) << other;
        EXPECT_TRUE (ids.contains (id)) << id;
    }
}

TEST (Commands, TheKeyboardActionsInTheirOrder)
{
    RecordedCommands rc;
    const auto& a = rc.km.getActions();
    ASSERT_EQ (a.size(), 52u);
    EXPECT_EQ (a.front().id, "transport.play");
    EXPECT_EQ (a[13].id, "live.scene1");
    EXPECT_FALSE (a[13].hidden);
    EXPECT_TRUE (a[14].hidden);
    EXPECT_EQ (a[22].id, "view.mix");
    EXPECT_EQ (a[45].id, "track.selectNotes");
    EXPECT_EQ (a.back().id, "block.selectAll");
    int shown = 0;
    for (const auto& x : a)
    {
        EXPECT_EQ (x.helpColumn, x.group == "ARRANGE" ? 1 : 0) << x.id;
        if (! x.hidden)
            EXPECT_TRUE (x.label.isNotEmpty()) << x.id;
        shown += x.hidden ? 0 : 1;
    }
    EXPECT_EQ (shown, 23);
}

TEST (Commands, MissingCommandsStayDisabledOnEveryRoute)
{
    // This build without the score, block deletes or voice mode.
    RecordedCommands rc ([] (const Command& c) {
        return c.id != "view.score" && ! c.id.startsWith ("block.delete") && c.id != "agent.voice";
    });
    EXPECT_FALSE (rc.press (juce::KeyPress::F8Key));
    EXPECT_FALSE (rc.km.find ("agent.voice")->isEnabled());
    EXPECT_TRUE (paletteMatchList (rc.km, "/voice", 6).empty());
    rc.notes = true;
    EXPECT_FALSE (rc.press (juce::KeyPress::deleteKey));
    EXPECT_TRUE (rc.press (juce::KeyPress::leftKey));
    EXPECT_TRUE (rc.press (juce::KeyPress::F6Key));
    EXPECT_TRUE (rc.press (' ', 0, ' '));
    EXPECT_EQ (rc.ran, (juce::StringArray { "block.nudgeLeft", "view.mix", "transport.play" }));

    MenuState st;
    st.commands = &rc.table;
    const auto view = buildMenu (2, st);
    EXPECT_FALSE (view.items[1].enabled());
    EXPECT_EQ (view.items[1].reason, "the score view is not part of this build yet");
    EXPECT_TRUE (view.items[2].enabled()); // Mixer
}

TEST (Commands, ConditionsAndShiftedScaleKeys)
{
    RecordedCommands rc;
    rc.typing = true;
    EXPECT_FALSE (rc.press ('l', 0, 'l'));
    EXPECT_TRUE (rc.press ('z', cmd));               // undo works while typing
    rc.typing = false;
    EXPECT_FALSE (rc.press ('3', 0, '3'));           // scenes only in the live view
    rc.live = true;
    EXPECT_TRUE (rc.press ('3', 0, '3'));
    EXPECT_TRUE (rc.press ('+', cmd | shift, '+'));  // X11's form of ctrl+shift+=
    EXPECT_TRUE (rc.press ('=', cmd | shift));
    EXPECT_TRUE (rc.press (')', cmd | shift));
    EXPECT_TRUE (rc.press ('y', cmd));
    EXPECT_FALSE (rc.press (juce::KeyPress::upKey)); // no selection: no block edit
    rc.clips = true;
    rc.roll = true;
    EXPECT_FALSE (rc.press (juce::KeyPress::upKey)); // the roll has its own keys
    rc.roll = false;
    EXPECT_TRUE (rc.press (juce::KeyPress::upKey));
    EXPECT_FALSE (rc.press ('v', cmd));              // nothing to paste
    rc.clipboard = true;
    EXPECT_TRUE (rc.press ('v', cmd));
    EXPECT_EQ (rc.ran, (juce::StringArray { "edit.undo", "live.scene3", "view.uiScaleUp", "view.uiScaleUp",
                                            "view.uiScaleReset", "edit.redo2", "block.transposeUp", "block.paste" }));
}

// A layer file that moves undo moves it for every route: the global key that
// runs ahead of the text fields follows, and the old key does nothing.
TEST (Commands, AMovedUndoKeyMovesTheGlobalKeyToo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    RecordedCommands rc;
    ASSERT_TRUE (rc.km.assign ("edit.undo", "ctrl+U"));
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('u', cmd, 0)), "edit.undo");
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('z', cmd, 0)), "");
    EXPECT_FALSE (rc.km.handleGlobal (juce::KeyPress ('z', cmd, 0)));
    EXPECT_TRUE (rc.km.handleGlobal (juce::KeyPress ('u', cmd, 0)));
    EXPECT_EQ (rc.ran, juce::StringArray { "edit.undo" });

    // A typed binding is the text field's, never a global key.
    ASSERT_TRUE (rc.km.assign ("file.save", "w"));
    EXPECT_EQ (rc.km.globalCommand (juce::KeyPress ('w', 0, 'w')), "");
}

// Escape takes back the nearest thing: an armed MIDI learn, else the open
// roll, else the picked notes; with none of them it does nothing.
TEST (Commands, EscapeTakesBackTheNearestThing)
{
    struct Case { bool learning, roll, notes; const char* ran; };
    const Case cases[] = {
        { true, true, true, "settings.cancelLearn" },
        { false, true, true, "view.closeRoll" },
        { false, false, true, "block.clearSelection" },
        { false, false, false, "" },
    };
    for (const auto& c : cases)
    {
        RecordedCommands rc;
        rc.learning = c.learning;
        rc.roll = c.roll;
        rc.notes = c.notes;
        EXPECT_EQ (rc.press (juce::KeyPress::escapeKey), juce::String (c.ran).isNotEmpty()) << c.ran;
        EXPECT_EQ (rc.ran.joinIntoString (","), c.ran);
    }
}

TEST (Commands, StoredNamesKeepWorking)
{
    CommandTable t;
    addBuiltInCommands (t, {});
    // Every binding of the installed dialect files names a keyboard command.
    const auto dialects = juce::File (VESKDAW_SOURCE_DIR).getChildFile ("app/keymaps").findChildFiles (juce::File::findFiles, false, "*.json");
    EXPECT_EQ (dialects.size(), 5);
    for (auto& f : dialects)
        for (auto& id : objectKeys (f))
            if (! id.startsWith ("_"))
            {
                auto* c = t.find (id);
                EXPECT_TRUE (c != nullptr && c->onKeyboard) << f.getFileName() << ": " << id;
            }
    // Every action of the installed controller profiles is a command.
    for (auto& name : hardwareNames())
    {
        const auto call = hardwareCommand (name, 1.0);
        EXPECT_NE (t.find (call.id), nullptr) << name;
    }

    // An old name in a layer file rebinds the command it stands for.
    RecordedCommands rc;
    juce::TemporaryFile layer (".json");
    layer.getFile().replaceWithText (R"({"view.mixer": "F9", "edit.flipGridSlip": "j"})");
    EXPECT_EQ (rc.km.loadDialect (layer.getFile()), 2);
    EXPECT_TRUE (rc.press (juce::KeyPress::F9Key));
    EXPECT_TRUE (rc.press ('j', 0, 'j'));
    EXPECT_EQ (rc.ran, (juce::StringArray { "view.mix", "grid.flip" }));
}
