/*
 * Defines the program's commands and connects them to the keyboard and to hardware controllers.
 * addBuiltInCommands fills the table with ids, key presses and conditions, but no actions.
 * fillKeymap then copies the keyboard entries into a keymap whose functions look the command up
 * again by id, so the table stays the single source. Commands have to be available before
 * fillKeymap runs in order to get an action from it. hardwareCommand needs no table: it translates
 * a controller's action name and value into a command id and argument.
 */
#include "BuiltInCommands.h"

namespace veskdaw
{
namespace
{
const juce::String tv ("TRANSPORT + VIEW"), agentGroup ("AGENT"), arrange ("ARRANGE");

// An unset state function counts as false. For the negated conditions below this means that
// without promptFocused nobody is typing, and the key works.
bool call (const std::function<bool()>& f) { return f && f(); }

using KP = juce::KeyPress;
// JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS, so one entry serves all
// of them.
const int cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;

// Both methods return the entry in the table, so a caller can set the rarer fields (global,
// shiftedKey) right on the result.
struct Adder
{
    CommandTable& table;

    // A keyboard action: the keymap, the help card and the palette list it.
    Command& key (const juce::String& id, const juce::String& label, const juce::String& group, KP k, juce::juce_wchar c,
                  const char* keyText, std::function<bool()> when, const char* part, bool hidden = false)
    {
        // A key is given either as a key press with modifiers (k) or as a typed character (c).
        // With neither, as for agent.voice, the entry has a text but no shortcut.
        Command x;
        x.id = id;
        x.label = label;
        x.group = group;
        // ARRANGE fills the second column of the help card, the other groups share the first.
        x.helpColumn = group == arrange ? 1 : 0;
        x.onKeyboard = true;
        x.key = k;
        x.keyChar = c;
        x.keyText = keyText;
        x.hidden = hidden;
        // An empty condition means that the key works at any time; fillKeymap tests for that.
        x.when = std::move (when);
        x.part = part;
        return table.add (std::move (x));
    }

    // A command of the menus or the controllers only.
    Command& other (const char* id, const char* part)
    {
        // onKeyboard is left alone here, and fillKeymap passes over entries where it is not set.
        Command x;
        x.id = id;
        x.part = part;
        return table.add (std::move (x));
    }
};
} // namespace

// The conditions copy s, so the CommandState itself may go away after this call, but whatever its
// functions refer to must live as long as the table. They are evaluated when a key is checked, not
// here.
void addBuiltInCommands (CommandTable& t, const CommandState& s)
{
    Adder a { t };

    // The key conditions.
    auto notTyping = [s] { return ! call (s.promptFocused); };
    // Says nothing about typing, so ctrl+L and escape, which use it, depend on the note selection
    // alone.
    auto hasNotes = [s] { return call (s.hasNoteSelection); };
    // Needs selected notes or clips in the arrangement and gives way while the piano roll is
    // showing. It does not look at the prompt; copy and cut add that below, so they are off while
    // the prompt has the focus.
    auto block = [s] { return ! call (s.rollShowing) && (call (s.hasNoteSelection) || call (s.hasClipSelection)); };
    auto blockNotTyping = [notTyping, block] { return notTyping() && block(); };
    auto scene = [s, notTyping] { return notTyping() && call (s.liveShowing); };
    // The tests run from cheap to costly: the system clipboard is read only when the prompt is not
    // focused, the roll is closed and the program's own clipboard has no block. Text from outside
    // counts as notes by its opening characters alone, so a leading space is enough to refuse it.
    auto paste = [s, notTyping] {
        return notTyping() && ! call (s.rollShowing)
               && (call (s.clipboardHasBlock)
                   || juce::SystemClipboard::getTextFromClipboard().startsWith ("{\"veskdaw_notes\""));
    };
    auto lane = [s, notTyping] { return notTyping() && ! call (s.rollShowing); };

    // The keyboard actions, in the keymap's order.
    a.key ("transport.play", "play / stop", tv, KP (KP::spaceKey), 0, "space", {}, "the transport");
    // A plain letter would also be typed into the prompt, hence notTyping. The same condition
    // guards the other letter, digit and zoom characters.
    a.key ("transport.loop", "loop playback", tv, {}, 'l', "L", notTyping, "the loop switch");
    a.key ("transport.loopSelection", "loop the selection", tv, KP ('l', cmd, 0), 0, "ctrl+L", hasNotes, "the lane selection");
    a.key ("transport.home", "jump to bar 1", tv, KP (KP::homeKey), 0, "home", {}, "the transport");
    a.key ("agent.fable", "fable: every ask rides Claude Fable 5 (flip the model selector)", agentGroup, {}, 0, "", {},
           "the model choice");
    a.key ("agent.voice", "voice mode: talk, words land in the prompt live; Send is yours", agentGroup, {}, 0, "", {},
           "voice mode");
    // One visible line stands for three entries: its key text "+  -" covers the hidden ones, which
    // have no label of their own. On a US keyboard "=" is the plus key without shift.
    a.key ("view.zoomIn", "zoom timeline / roll", tv, {}, '+', "+  -", notTyping, "the timeline");
    a.key ("view.zoomIn2", "", tv, {}, '=', "", notTyping, "the timeline", true);
    a.key ("view.zoomOut", "", tv, {}, '-', "", notTyping, "the timeline", true);
    // With shift held, a US keyboard may report this key as "=" or as "+", so both forms are
    // stored. The two entries below do the same with "-" and "_", and with "0" and ")".
    a.key ("view.uiScaleUp", "UI scale (whole program)", tv, KP ('=', cmd | shift, 0), 0, "ctrl+shift+=", {}, "the UI scale")
        .shiftedKey = KP ('+', cmd | shift, 0);
    a.key ("view.uiScaleDown", "", tv, KP ('-', cmd | shift, 0), 0, "", {}, "the UI scale", true).shiftedKey = KP ('_', cmd | shift, 0);
    a.key ("view.uiScaleReset", "", tv, KP ('0', cmd | shift, 0), 0, "", {}, "the UI scale", true).shiftedKey = KP (')', cmd | shift, 0);
    a.key ("grid.flip", "flip GRID <-> SLIP", tv, {}, 'g', "G", notTyping, "the grid snap");
    // Makes live.scene1 to live.scene8 on the characters '1' to '8': for n = 3, '0' + 3 is '3'.
    // Only the first is visible, and its "1-8" speaks for the rest.
    for (int n = 1; n <= 8; ++n)
    {
        a.key ("live.scene" + juce::String (n), "launch scene (LIVE view)", tv, {}, (juce::juce_wchar) ('0' + n), "1-8", scene,
               "the live grid", n > 1);
    }
    a.key ("view.arrange", "arrange / mix / live", tv, KP (KP::F5Key), 0, "F5 F6 F7", {}, "the views");
    a.key ("view.mix", "", tv, KP (KP::F6Key), 0, "", {}, "the mixer", true);
    a.key ("view.live", "", tv, KP (KP::F7Key), 0, "", {}, "the live grid", true);
    a.key ("view.score", "score (notation editor)", tv, KP (KP::F8Key), 0, "F8", {}, "the score view");
    a.key ("view.agentMode", "agent-first mode", tv, KP (KP::F4Key), 0, "F4", {}, "agent-first mode");
    a.key ("ask.inline", "ask about the selection", agentGroup, KP (KP::returnKey, cmd, 0), 0, "cmd+enter", {}, "the inline ask");
    a.key ("view.flipLive", "", tv, {}, 0, "", {}, "the live grid", true);
    // global is set on the returned entry because key() has no parameter for it; fillKeymap
    // carries it over to the keymap.
    a.key ("edit.undo", "undo / redo", tv, KP ('z', cmd, 0), 0, "ctrl+Z / +shift", {}, "undo").global = true;
    a.key ("edit.redo", "", tv, KP ('z', cmd | shift, 0), 0, "", {}, "redo", true).global = true;
    a.key ("edit.redo2", "", tv, KP ('y', cmd, 0), 0, "", {}, "redo", true).global = true;
    a.key ("file.save", "save the song", tv, KP ('s', cmd, 0), 0, "ctrl+S", {}, "saving").global = true;
    a.key ("block.delete", "delete selected notes", arrange, KP (KP::deleteKey), 0, "del", block, "block edits");
    a.key ("block.delete2", "", arrange, KP (KP::backspaceKey), 0, "", block, "block edits", true);
    a.key ("block.nudgeLeft", "nudge selection by grid", arrange, KP (KP::leftKey), 0, "arrows", block, "block edits");
    a.key ("block.nudgeRight", "", arrange, KP (KP::rightKey), 0, "", block, "block edits", true);
    a.key ("block.repeat", "repeat selection right (FL)", arrange, KP ('b', cmd, 0), 0, "ctrl+B", block, "block edits");
    a.key ("block.duplicate", "duplicate selection right", arrange, KP ('d', cmd, 0), 0, "ctrl+D", block, "block edits");
    // Copy, cut and paste share this one line on the help card. Paste has its own condition, since
    // it needs something on the clipboard and not a selection.
    a.key ("block.copy", "copy / cut / paste selection", arrange, KP ('c', cmd, 0), 0, "ctrl+C/X/V", blockNotTyping, "block edits");
    a.key ("block.cut", "", arrange, KP ('x', cmd, 0), 0, "", blockNotTyping, "block edits", true);
    a.key ("block.paste", "", arrange, KP ('v', cmd, 0), 0, "", paste, "block edits", true);
    a.key ("block.transposeUp", "transpose selection (shift = octave)", arrange, KP (KP::upKey), 0, "up/down", block, "block edits");
    a.key ("block.transposeDown", "", arrange, KP (KP::downKey), 0, "", block, "block edits", true);
    a.key ("block.transposeUpOct", "", arrange, KP (KP::upKey, shift, 0), 0, "", block, "block edits", true);
    a.key ("block.transposeDownOct", "", arrange, KP (KP::downKey, shift, 0), 0, "", block, "block edits", true);
    a.key ("track.selectNotes", "select this lane's notes", arrange, KP ('a', cmd | shift, 0), 0, "ctrl+shift+A", lane,
           "the lane selection");
    // Off the help card: escape takes back the nearest thing (an armed MIDI
    // learn, the open roll, the picked notes, in that order), the help card
    // and the whole selection.
    auto learning = [s] { return call (s.learnArmed); };
    auto rollOpen = [s] { return call (s.rollShowing); };
    // The next three entries share this key, and their conditions can hold at the same time, for
    // example with a learn armed while the roll is open. Their order therefore matters and has to
    // stay as it is.
    const KP escape (KP::escapeKey);
    a.key ("settings.cancelLearn", "", tv, escape, 0, "", learning, "MIDI learn", true);
    a.key ("view.closeRoll", "", tv, escape, 0, "", rollOpen, "the piano roll", true);
    a.key ("block.clearSelection", "", arrange, escape, 0, "", hasNotes, "the lane selection", true);
    a.key ("view.help", "", tv, KP (KP::F1Key), 0, "", {}, "the help card", true);
    a.key ("view.help2", "", tv, {}, '?', "", {}, "the help card", true);
    a.key ("block.selectAll", "", arrange, KP ('a', cmd, 0), 0, "", notTyping, "the lane selection", true);

    // The transport from controllers and the menus.
    a.other ("transport.start", "the transport");   // starts, never stops (a held or repeated play)
    a.other ("transport.stop", "the transport");
    a.other ("transport.record", "recording");
    a.other ("scene.next", "the live grid");
    a.other ("scene.prev", "the live grid");
    a.other ("jam.toggle", "the jam");
    a.other ("jam.vibeNext", "the jam's vibe choice");
    // Counts tracks from 1, unlike the commands that take a track index. hardwareCommand builds
    // this argument: "fader.track.3" at 0.5 becomes [3, 0.5].
    a.other ("fader.track", "the track faders");      // arg: [track number from 1, value 0..1]
    a.other ("fader.master", "the master fader");     // arg: value 0..1
    a.other ("knob.djfilter", "the master DJ filter"); // arg: value 0..1

    // File.
    a.other ("file.new", "new songs");
    a.other ("file.open", "opening songs");          // arg: the song file's full path
    a.other ("file.exportWav", "the master export");
    a.other ("file.exportMidi", "the MIDI export");
    a.other ("file.revealSongs", "the file browser");
    a.other ("file.revealRoot", "the file browser");
    a.other ("file.quit", "quitting");
    // Edit.
    a.other ("edit.addTrack", "the add-track menu");
    a.other ("edit.deleteTrack", "deleting tracks");  // arg: the track index
    a.other ("edit.openRoll", "the piano roll");      // arg: the track index
    a.other ("edit.trackRack", "the effect rack");    // arg: the track index
    a.other ("edit.masterRack", "the effect rack");
    a.other ("edit.tuneLab", "the tune lab");
    a.other ("edit.timeMachine", "the time machine");
    a.other ("edit.duplicateLoopRegion", "the lanes' loop-region edits"); // arg: the track index
    a.other ("edit.clearLoopRegion", "the lanes' loop-region edits");     // arg: the track index
    a.other ("edit.snap", "the snap selector");       // arg: the snap id 1..6
    // View.
    a.other ("view.files", "the files rail");
    a.other ("view.sounds", "the sounds rail");
    a.other ("view.agentDock", "the agent dock");
    a.other ("view.gestureMap", "the help card");
    a.other ("view.fit", "the timeline");
    a.other ("view.foldAll", "lane families");
    a.other ("view.unfoldAll", "lane families");
    a.other ("view.resetDensity", "row density");
    a.other ("view.rowsShorter", "row density");
    a.other ("view.rowsTaller", "row density");
    a.other ("view.uiScale", "the UI scale");          // arg: the scale
    // Agent.
    a.other ("agent.stop", "the producer");
    a.other ("agent.keep", "the take review");
    a.other ("agent.pass", "the take review");
    a.other ("agent.audition", "the take review");
    a.other ("agent.persona", "personas");             // arg: [id, label]
    a.other ("agent.loopLab", "the loop lab");
    a.other ("agent.crate", "the crate");
    a.other ("agent.apiKey", "the key dialog");
    a.other ("agent.restart", "the producer sidecar");
    a.other ("agent.mock", "the producer sidecar");
    a.other ("agent.revealCrashLog", "the file browser");
    // Connectors.
    a.other ("connectors.import", "the import tools");  // arg: [title, patterns, tool script, extra argument]
    a.other ("connectors.export", "the export tools");  // arg: [tool script, extension, sub-command]
    a.other ("connectors.importMidi", "the MIDI import");
    a.other ("connectors.importRekordbox", "the Rekordbox import");
    // Settings.
    a.other ("settings.audio", "the audio settings");
    a.other ("settings.dialect", "key dialects");       // arg: the dialect name
    a.other ("settings.forgetBinding", "MIDI learn");   // arg: the binding's index
    a.other ("settings.forgetAllBindings", "MIDI learn");
    a.other ("settings.clockOut", "MIDI clock out");    // arg: the output's name
    a.other ("settings.link", "Ableton Link");
    a.other ("settings.bufferSize", "the audio settings"); // arg: the size in samples
    a.other ("settings.midiInput", "MIDI inputs");      // arg: the input's identifier
    a.other ("settings.rescanPlugins", "the plug-in scan");
    a.other ("settings.rebuildEngine", "the engine");
    a.other ("settings.revealCrashLog", "the file browser");
    a.other ("settings.about", "the about box");

    // The popup menus.
    a.other ("sound.assign", "changing a track's sound");       // arg: [track index, rail section, name]
    a.other ("sound.browsePresets", "the sounds rail");         // arg: the track index
    a.other ("click.countIn", "the metronome options");         // arg: [item text, mode]
    a.other ("click.gain", "the metronome options");            // arg: the gain
    a.other ("click.recOnly", "the metronome options");
    a.other ("click.bars", "the metronome options");

    // Other names of the same commands.
    t.alias ("view.mixer", "view.mix");
    // The other name comes first, the command's own id second. fillKeymap passes on just those
    // whose command is on the keyboard, so edit.loop reaches the keymap and view.jam, which leads
    // to jam.toggle, does not.
    t.alias ("edit.loop", "transport.loop");
    t.alias ("edit.flipGridSlip", "grid.flip");
    t.alias ("view.roll", "edit.openRoll");
    t.alias ("view.jam", "jam.toggle");
    t.alias ("jam.vibe.next", "jam.vibeNext");
    t.alias ("connectors.exportMidi", "file.exportMidi");
}

// The functions handed to the keymap hold a reference to t, so the table must outlive the keymap.
void fillKeymap (Keymap& km, const CommandTable& t)
{
    for (const auto& c : t.all())
    {
        if (! c.onKeyboard)
            continue;
        // Copied because the functions below outlast this loop, and a reference to the entry could
        // dangle if the table's storage moves.
        const auto id = c.id;
        std::function<bool()> enabled = [&t, id] {
            // Looked up at each check, so a change to the command or its state counts at once. A
            // command that is gone or not available leaves the key disabled, and so does a
            // condition that returns false.
            auto* x = t.find (id);
            return x != nullptr && x->available() && (! x->when || x->when());
        };
        // Stays empty when the command is not available now. Availability is read once here,
        // unlike in enabled, so a command that gains it later gets no action from this fill.
        std::function<void()> run;
        if (c.available())
            run = [&t, id] { t.run (id); };
        auto& a = km.add (c.id, c.label, c.group, c.helpColumn, c.key, c.keyChar, c.keyText, std::move (enabled),
                          std::move (run));
        // add() takes no parameters for these three, so they are copied onto the new action.
        a.hidden = c.hidden;
        a.global = c.global;
        a.shiftedKey = c.shiftedKey;
    }
    // An alias whose target is missing from the table or not on the keyboard is skipped.
    for (const auto& [otherName, id] : t.aliases())
        if (auto* c = t.find (id); c != nullptr && c->onKeyboard)
            km.alias (otherName, id);
}

// An empty call means that there is nothing to run; it is returned for button releases, malformed
// track numbers and unknown names.
CommandCall hardwareCommand (const juce::String& action, double value)
{
    // Buttons send a value on press and another on release. Of 1.0 and then 0.0 only the first
    // passes, so jam.toggle flips once per press; exactly 0.5 counts as pressed. Faders and the
    // filter knob are not gated, since 0 is a real position for them.
    const bool gated = action.startsWith ("transport.") || action.startsWith ("scene.") || action.startsWith ("jam.");
    if (gated && value < 0.5)
        return {};
    // The profiles' names where they differ from the commands': a controller's
    // play starts and never stops.
    if (action == "transport.play")
        return { "transport.start", {} };
    // An explicit list, so other commands with a gated prefix, such as transport.home, are not
    // reachable from a controller and end in the empty call below.
    if (action == "transport.stop" || action == "transport.record" || action == "transport.loop"
        || action == "scene.next" || action == "scene.prev" || action == "jam.toggle")
        return { action, {} };
    if (action == "jam.vibe.next")
        return { "jam.vibeNext", {} };
    // These pass the controller's value on unchanged as the argument.
    if (action == "fader.master" || action == "knob.djfilter")
        return { action, value };
    if (action.startsWith ("fader.track."))
    {
        // Takes what follows the last dot: "fader.track.12" gives "12". The test for an empty tail
        // is needed for "fader.track.", because containsOnly accepts an empty string and
        // getIntValue would make it track 0.
        const auto tail = action.fromLastOccurrenceOf (".", false, false);
        if (tail.isEmpty() || ! tail.containsOnly ("0123456789"))
            return {};
        return { "fader.track", juce::Array<juce::var> { tail.getIntValue(), value } };
    }
    return {};
}

} // namespace veskdaw
