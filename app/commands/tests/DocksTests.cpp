// The MIDI dock and the track menus on hosts of recorded calls, with no
// engine and no window: what reaches the host from a hardware action, a
// scene step, a learned CC, the followed clock and the add-track menu.

#include "commands/BuiltInCommands.h"
#include "commands/midi/MidiDock.h"
#include "commands/TrackMenus.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Tracks are named from one while their indices start at zero, so index 1 is "t2". The other
// fields keep their defaults.
Song songWithTracks (int n)
{
    Song s;
    for (int i = 0; i < n; ++i)
    {
        SongTrack t;
        t.name = "t" + juce::String (i + 1);
        s.tracks.push_back (t);
    }
    return s;
}

// A MIDI dock with no engine and no Edit; every call to the window is recorded.
struct MidiDockRig final : MidiDock::Window
{
    Song theSong = songWithTracks (2);
    // The chat list takes four kinds of call, told apart by the word put in front: info, pill,
    // activity and clock.
    juce::StringArray statuses, commands, chat;
    // Runs parallel to commands: args[i] is the argument of commands[i].
    juce::Array<juce::var> args;
    std::vector<int> learned;
    // The answer followTempo gives; a test sets it to false to play a window that refuses the
    // tempo.
    bool tempoTakes = true;
    double tempoAsked = -1.0;
    // Declared last because it is handed *this: members are built in order, so the fields behind
    // the callbacks exist before the dock does, and they outlive it on destruction.
    MidiDock dock { *this };

    engine::Engine* engine() override { return nullptr; }
    engine::Edit* edit() override { return nullptr; }
    const Song& song() override { return theSong; }
    int primaryTrack() override { return -1; }
    void status (const juce::String& t) override { statuses.add (t); }
    void info (const juce::String& t) override { chat.add ("info " + t); }
    void pill (const juce::String& t, const juce::StringArray&) override { chat.add ("pill " + t); }
    void activity (const juce::String& t) override { chat.add ("activity " + t); }
    bool followTempo (double bpm) override
    {
        // Noted before the answer is chosen, so a refused tempo can be seen too. The song's own
        // tempo changes only when it is taken.
        tempoAsked = bpm;
        if (tempoTakes)
            theSong.bpm = bpm;
        return tempoTakes;
    }
    void clockStartStop (bool start) override { chat.add (start ? "clock start" : "clock stop"); }
    bool learnBinding (MidiLearn& learn, int cc) override
    {
        learned.push_back (cc);
        // Disarms the learn, so one arming takes one CC. The later check that nothing is left to
        // cancel relies on this.
        learn.cancel();
        return true;
    }
    bool forgetBinding (int) override { return false; }
    bool forgetAllBindings() override { return false; }
    bool runCommand (const juce::String& id, const juce::var& arg) override
    {
        commands.add (id);
        args.add (arg);
        return true;
    }
};
} // namespace

TEST (MidiDock, HardwareActionsRunTheirCommandsOnlyWhenPressed)
{
    struct Case
    {
        const char* action;
        float value;
        const char* command; // "" for none
    };
    // Play is held back by its value, 0.3 giving nothing, whereas a fader passes at 0.2 because
    // there the value is the setting itself. "consumed" and unknown names run no command.
    const Case cases[] = {
        { "transport.play", 1.0f, "transport.start" }, // a controller's play never stops
        { "transport.play", 0.3f, "" },                // a knob in its lower half
        { "fader.master", 0.2f, "fader.master" },
        { "fader.track.2", 0.25f, "fader.track" },
        { "consumed", 1.0f, "" },
        { "no.such.action", 1.0f, "" },
    };
    for (const auto& c : cases)
    {
        // A new rig for each case, so the recorded commands hold that case's calls alone.
        MidiDockRig rig;
        rig.dock.applyHwAction (c.action, c.value);
        EXPECT_EQ (rig.commands.joinIntoString (","), juce::String (c.command)) << c.action << " " << c.value;
    }

    MidiDockRig rig;
    rig.dock.applyHwAction ("fader.track.2", 0.25f);
    ASSERT_EQ (rig.args.size(), 1);
    EXPECT_EQ ((int) rig.args[0][0], 2); // a fader carries its track and value
    EXPECT_NEAR ((double) rig.args[0][1], 0.25, 1e-6);
}

TEST (MidiDock, SceneStepsNeedTheGridAndStayInsideIt)
{
    MidiDockRig rig;
    // With no launchScene set the step launches nothing and puts the reason in the status line.
    rig.dock.stepScene (1);
    EXPECT_EQ (rig.statuses.joinIntoString ("|"), "the live grid is not part of this build yet");

    std::vector<int> launched;
    rig.dock.parts.launchScene = [&] (int s) { launched.push_back (s); };
    rig.dock.parts.numScenes = [] { return 3; };
    // Scenes count from zero, so 2 is the last of three. The function keeps answering 2, so both
    // steps start there: +1 would be 3 and is held at 2, which is launched again, and -1 gives 1.
    rig.dock.parts.currentScene = [] { return 2; };
    rig.dock.stepScene (1);
    rig.dock.stepScene (-1);
    EXPECT_EQ (launched, (std::vector<int> { 2, 1 })); // the last scene is as far as it goes
}

TEST (MidiDock, ACcIsLearnedOnlyWhileArmed)
{
    MidiDockRig rig;
    // Not armed yet, so this CC must not reach learnBinding. The same CC 7 is recorded once armed.
    rig.dock.applyCcMessage (7, 0.5f);
    EXPECT_TRUE (rig.learned.empty());

    rig.dock.armLearn (1, "volume");
    EXPECT_EQ (rig.dock.learn().track(), 1);
    EXPECT_TRUE (rig.statuses[0].contains ("t2.volume")) << rig.statuses[0];
    rig.dock.applyCcMessage (7, 0.5f);
    EXPECT_EQ (rig.learned, (std::vector<int> { 7 }));

    // A track the song lacks arms nothing; Escape has nothing to cancel then.
    rig.dock.armLearn (5, "volume");
    // The song has two tracks, so index 5 is out of range. The earlier volume learn was already
    // ended by learnBinding, which leaves nothing armed here.
    EXPECT_FALSE (rig.dock.cancelLearn());
    rig.dock.armLearn (0, "pan");
    EXPECT_TRUE (rig.dock.cancelLearn());
    EXPECT_EQ (rig.statuses[rig.statuses.size() - 1], "MIDI learn cancelled");
}

TEST (MidiDock, TheFollowedClockSaysSoOnlyWhenTheTempoTook)
{
    MidiDockRig rig;
    rig.dock.followClockTempo (127.96);
    // The tempo is rounded before the window is asked, 127.96 becoming 128.0, so the song and the
    // message agree.
    EXPECT_DOUBLE_EQ (rig.tempoAsked, 128.0); // one decimal
    ASSERT_EQ (rig.statuses.size(), 1);
    EXPECT_TRUE (rig.statuses[0].contains ("128.0")) << rig.statuses[0];

    rig.tempoTakes = false;
    rig.dock.followClockTempo (90.0);
    // Still the one message from before: a refused tempo adds none.
    EXPECT_EQ (rig.statuses.size(), 1);
}

//==============================================================================
namespace
{
// The track menus' window: a one-track song, the sounds that exist, the
// tracks added and the commands run recorded.
struct MenusRig final : TrackMenus::Window
{
    Song theSong = songWithTracks (1);
    juce::StringArray plugins, commands;
    std::vector<SongTrack> added;
    int notes = 0, clips = 0, clipboard = 0;
    CommandTable table;
    // Takes the table by name, so the table has to be declared above it. The table starts empty
    // and a test fills it when it needs commands.
    TrackMenus menus { *this, table };

    const Song& song() override { return theSong; }
    // One instrument and one effect, so a test can see that only the first is offered.
    std::vector<std::string> dspNames() override { return { "bass_warm", "fx_reverb" }; }
    juce::StringArray pluginNames() override { return plugins; }
    bool addTrack (const SongTrack& t) override
    {
        added.push_back (t);
        return true;
    }
    bool runCommand (const juce::String& id, const juce::var&) override
    {
        commands.add (id);
        return true;
    }
    int selectedNotes() override { return notes; }
    int selectedClips() override { return clips; }
    int clipboardNotes() override { return clipboard; }
};

// Looks depth first for an exact text, testing an entry before its submenu, and returns null if
// there is none. The pointer leads into the vector passed in, so that menu must stay alive while
// the result is used.
const MenuEntry* findItem (const std::vector<MenuEntry>& items, const juce::String& text)
{
    for (auto& e : items)
    {
        if (e.text == text)
            return &e;
        if (auto* inner = findItem (e.sub, text))
            return inner;
    }
    return nullptr;
}
} // namespace

TEST (TrackMenus, AnItemAddsItsMakersTrackAndADismissedMenuNothing)
{
    MenusRig rig;
    const auto menu = rig.menus.addTrackMenuData();
    // JUCE reports 0 when a popup menu is closed without a choice, so 0 must never stand for an
    // item.
    EXPECT_FALSE (rig.menus.addTrackFromMenu (menu, 0));
    EXPECT_TRUE (rig.added.empty());

    const auto* bass = findItem (menu.items, "bass_warm");
    ASSERT_NE (bass, nullptr);
    EXPECT_EQ (findItem (menu.items, "fx_reverb"), nullptr); // effects are no instruments
    // The entry's arg is the key of its maker in menu.makers, which links the chosen item to the
    // track it adds.
    ASSERT_TRUE (rig.menus.addTrackFromMenu (menu, (int) bass->arg));
    ASSERT_EQ (rig.added.size(), 1u);
    EXPECT_EQ (rig.added[0].name, menu.makers.at ((int) bass->arg).name);
}

TEST (TrackMenus, DexedIsOfferedOnlyOnceTheKnownListHoldsIt)
{
    MenusRig rig;
    rig.plugins = { "Surge XT" };
    ASSERT_NE (findItem (rig.menus.addTrackMenuData().items, "Dexed (VST3)"), nullptr);
    // The item stays in the menu but disabled while the plugin is unknown. The menu is built anew
    // on each call, so the name added below shows up at once, and "DEXED" matches whatever its
    // case.
    EXPECT_FALSE (findItem (rig.menus.addTrackMenuData().items, "Dexed (VST3)")->enabled());
    rig.plugins.add ("DEXED");
    EXPECT_TRUE (findItem (rig.menus.addTrackMenuData().items, "Dexed (VST3)")->enabled());
}

TEST (TrackMenus, TheBlockMenuFollowsTheWindowsCountsAndRunsItsCommandThroughIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int notes, clips, clipboard;
        juce::StringArray commands; // the menu's items in order
    };
    // Paste depends on the clipboard alone, and cut, copy and delete on either kind of selection.
    // Duplicate and the transposes appear with a selected note but not with clips only.
    const Case cases[] = {
        { 0, 0, 0, {} },
        { 0, 0, 3, { "block.paste" } },
        { 0, 2, 0, { "block.cut", "block.copy", "block.delete" } },
        { 1, 0, 1,
          { "block.cut", "block.copy", "block.paste", "block.duplicate", "block.transposeUp", "block.transposeDown",
            "block.transposeUpOct", "block.transposeDownOct", "block.delete" } },
    };
    for (const auto& c : cases)
    {
        MenusRig rig;
        addBuiltInCommands (rig.table, {});
        // Only the expected commands get a handler, so an unexpected item would be unavailable and
        // fail the isEnabled check below. The handlers do nothing: the recorded ids can come only
        // from the window's runCommand.
        for (const auto& id : c.commands)
            rig.table.bind (id, [] {});
        rig.notes = c.notes;
        rig.clips = c.clips;
        rig.clipboard = c.clipboard;
        const auto menu = rig.menus.blockMenu();
        juce::PopupMenu::MenuItemIterator it (menu);
        while (it.next())
            if (auto& item = it.getItem(); ! item.isSeparator)
            {
                // Stops the test before an empty action could be called on the next line.
                ASSERT_TRUE (item.isEnabled && item.action != nullptr) << item.text;
                item.action();
            }
        EXPECT_EQ (rig.commands, c.commands) << c.notes << "/" << c.clips << "/" << c.clipboard;
    }
}
