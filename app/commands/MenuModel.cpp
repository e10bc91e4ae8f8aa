/*
 * Builds the six menus of the menu bar as plain data from one MenuState and turns such data into
 * JUCE popup menus. buildMenu picks a function by index, which fills a list of entries through
 * Builder; there the answer of the command table joins the condition the menu itself sets.
 * toPopupMenu then converts the entries and hands a chosen one to the runner. menuCensusLine and
 * allMenuCommands go through the same functions to count entries and gather command ids, so they
 * follow the menus without a list of their own. The remaining functions read song, persona and
 * preset files or word messages.
 */
#include "MenuModel.h"

#include <song/SongJson.h>

#include <cmath>

namespace veskdaw
{
namespace
{
MenuEntry separator()
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

MenuEntry header (const juce::String& text)
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::header;
    e.text = text;
    return e;
}

MenuEntry submenu (const juce::String& text, std::vector<MenuEntry> items)
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::submenu;
    e.text = text;
    e.sub = std::move (items);
    return e;
}

// A disabled item that never does anything (a placeholder line).
MenuEntry inert (const juce::String& text)
{
    // The action stays empty, so collectCommands passes the line by and toPopupMenu gives it no
    // callback.
    MenuEntry e;
    e.text = text;
    e.available = false;
    return e;
}

// Builds the entries of one menu; each item runs its command of the table
// and is disabled, with the table's reason, while the command is missing.
struct Builder
{
    // Only a reference, so the state must outlive the Builder; each one here lives within a single
    // menu function.
    const MenuState& st;
    std::vector<MenuEntry>* out;

    // The reference returned points into the growing list and holds only until the next entry is
    // pushed, so callers set recheck on it in the same statement.
    MenuEntry& add (const juce::String& text, const juce::String& command, bool available = true, bool ticked = false,
                    const juce::String& shortcut = {}, const juce::var& arg = {})
    {
        MenuEntry e;
        e.text = text;
        e.action = command;
        e.arg = arg;
        e.available = available;
        e.ticked = ticked;
        e.shortcut = shortcut;
        if (st.commands != nullptr)
        {
            // available says whether the state of the program allows the item, wired whether the
            // table can run its command. The two are kept apart, and the reason goes with the
            // second.
            e.wired = st.commands->isAvailable (command);
            e.reason = st.commands->reason (command);
        }
        out->push_back (std::move (e));
        return out->back();
    }

    void sep() { out->push_back (separator()); }
};

const char* const snapNames[] = { "off (SLIP)", "bar", "1/4", "1/8", "1/16", "1/32" };
const int uiScales[] = { 80, 90, 100, 110, 125, 150 };
// dial and dialLbl are read with one index in settingsMenu, whose loop counts to 6. A new dialect
// needs a row in both, at the same place, and a higher count.
const char* const dial[] = { "fresh", "fl", "live", "logic", "protools", "cubase" };
const char* const dialLbl[] = { "Fresh (canonical)", "FL Studio", "Ableton Live", "Logic Pro", "Pro Tools", "Cubase" };
const int bufferSizes[] = { 128, 256, 512, 1024, 2048 };

// An entry carries a single argument, so several strings travel as one array. They are told apart
// by position alone, which makes the order at each caller part of the contract.
juce::var args (std::initializer_list<juce::String> values)
{
    juce::Array<juce::var> a;
    for (auto& v : values)
        a.add (v);
    return a;
}

void fileMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    b.add ("New Song", "file.new");

    std::vector<MenuEntry> songs;
    // A submenu gets a Builder of its own that writes to its own list; the list is moved into the
    // parent once it is full.
    Builder sb { st, &songs };
    // The tick compares the file name without extension with the current song, while the argument
    // is the full path.
    for (auto& f : st.songFiles)
        sb.add (f.getFileNameWithoutExtension(), "file.open", true,
                f.getFileNameWithoutExtension() == st.currentSongName, {}, f.getFullPathName());
    items.push_back (submenu ("Open Song", std::move (songs)));

    b.add ("Save Now", "file.save", true, false, "ctrl+S");
    b.sep();
    b.add ("Export Master WAV (unsigned)", "file.exportWav", ! st.exportRunning);
    b.add ("Export MIDI (.mid)", "file.exportMidi");
    b.sep();
    b.add ("Reveal Songs Folder", "file.revealSongs");
    b.add ("Reveal Project Root", "file.revealRoot");
    b.sep();
    b.add ("Quit", "file.quit");
}

void editMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    const bool sel = st.validSelection();
    b.add ("Undo", "edit.undo", st.canUndo, false, "ctrl+Z");
    b.add ("Redo", "edit.redo", st.canRedo, false, "ctrl+shift+Z");
    b.sep();
    b.add ("Add Track...", "edit.addTrack");
    // The track's name joins the label only for a valid selection; otherwise the plain label is
    // shown disabled.
    b.add ("Delete Selected Track" + (sel ? " (" + st.selectedTrackName + ")" : juce::String()),
           "edit.deleteTrack", sel, false, {}, st.selectedTrack);
    // The condition is worked out when the menu is built, and a take may arrive before the click.
    // recheck carries the name of that condition along with the entry.
    b.add ("Open Piano Roll on Selection", "edit.openRoll", sel && ! st.takePending, false, {},
           st.selectedTrack)
        .recheck = "noTakePending";
    // The item is disabled without a selection, and the argument is still held at 0 or above: -1
    // would travel as 0.
    b.add ("FX Rack on Selection", "edit.trackRack", sel, false, {}, juce::jmax (st.selectedTrack, 0));
    b.add ("Master Rack + Verdict", "edit.masterRack");
    b.add ("Tune Lab (Context-Tune)", "edit.tuneLab", sel);
    b.add ("Time Machine (song history)", "edit.timeMachine");
    b.sep();
    // Enabled by the loop region alone. The selected track is passed as it stands, with
    // "laneExists" as the condition to carry along.
    b.add ("Duplicate Loop-Region Bars (selected track)", "edit.duplicateLoopRegion",
           st.validLoopRegion(), false, {}, st.selectedTrack)
        .recheck = "laneExists";
    b.add ("Clear Notes in Loop Region (selected track)", "edit.clearLoopRegion",
           st.validLoopRegion(), false, {}, st.selectedTrack)
        .recheck = "laneExists";
    b.sep();

    std::vector<MenuEntry> snaps;
    Builder sb { st, &snaps };
    // Snap ids start at 1 and the name table at 0, so id 3 shows "1/4" and passes 3.
    for (int i = 1; i <= 6; ++i)
        sb.add (snapNames[i - 1], "edit.snap", true, st.snapId == i, {}, i);
    items.push_back (submenu ("Snap Grid", std::move (snaps)));

    b.add ("Flip GRID <-> SLIP", "grid.flip", true, false, "G");
    b.add ("Loop Playback", "transport.loop", true, st.loopOn, "L");
}

void viewMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    const bool live = st.liveShowing;
    // The live grid goes ahead of the mixer, so exactly one of live, mixer and arrange is true
    // even if both flags are set. Arrange also loses its tick while the piano roll shows, and the
    // score has a tick of its own.
    const bool mixer = ! live && st.mixerShowing;
    const bool arrange = ! live && ! mixer;
    b.add ("Arrange", "view.arrange", true, arrange && ! st.rollShowing, "F5");
    b.add ("Score (notation editor)", "view.score", true, st.scoreShowing, "F8");
    b.add ("Mixer", "view.mix", true, mixer, "F6");
    b.add ("Live (session grid)", "view.live", true, live, "F7");
    b.add ("Piano Roll (selected track)", "edit.openRoll", st.validSelection() && ! st.takePending,
           st.rollShowing, {}, st.selectedTrack)
        .recheck = "noTakePending";
    b.sep();
    b.add ("Files Rail", "view.files", true, st.filesOn);
    // A negative count means the number is not known, and the label then goes without one. A count
    // of 0 is a real answer and reads "(0 presets)".
    b.add (st.presetCount >= 0 ? "Sounds Rail (" + presetCountText (st.presetCount) + " presets)" : juce::String ("Sounds Rail"),
           "view.sounds", true, st.soundsOn);
    b.add ("Agent Dock", "view.agentDock", true, st.agentDockOn);
    b.add ("Agent Mode (chat-first)", "view.agentMode", true, st.agentMode, "F4");
    b.add ("Jam: the AI band plays the room (live)", "jam.toggle", true, st.jamRunning);
    b.sep();
    b.add ("Every Gesture (the help card)", "view.help", true, false, "?");
    b.sep();
    b.add ("Zoom In", "view.zoomIn", true, false, "+");
    b.add ("Zoom Out", "view.zoomOut", true, false, "-");
    b.add ("Fit Whole Song", "view.fit");
    b.add ("Fold All Families", "view.foldAll", st.numFamilies > 0);
    b.add ("Unfold All Families", "view.unfoldAll", st.numFamilies > 0 && st.numFolded > 0);
    // A density within 0.01 of 1.0 counts as normal, so 1.005 leaves the item disabled and 1.02
    // enables it.
    b.add ("Reset Row Density (ctrl+wheel on headers)", "view.resetDensity",
           std::abs (st.rowDensity - 1.0) > 0.01);

    std::vector<MenuEntry> scales;
    Builder sb { st, &scales };
    // The scale is a computed double, so the tick allows a gap of 0.011. The entries lie at least
    // 0.1 apart, so two can't be ticked at once: 1.105 ticks 110% only. The argument is the
    // factor, 1.25 for 125%.
    for (int p : uiScales)
        sb.add (juce::String (p) + "%", "view.uiScale", true, std::abs (st.uiScale - p / 100.0) < 0.011,
                {}, p / 100.0);
    items.push_back (submenu ("UI Scale - whole program (ctrl+shift+= / -)", std::move (scales)));

    b.sep();
    b.add ("Gesture Map", "view.gestureMap", true, st.helpShown, "?");
}

void agentMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    const bool tp = st.takePending;
    b.add ("Stop Current Run", "agent.stop", st.agentBusy);
    // Keep and Pass stay in the menu without a take, and their labels then say why they are
    // disabled.
    b.add (tp ? "Keep Take" : "Keep Take (none pending)", "agent.keep", tp);
    b.add (tp ? "Pass on Take" : "Pass on Take (none pending)", "agent.pass", tp);
    b.add ("Audition Take A/B", "agent.audition", tp, st.auditionTake);
    b.sep();

    std::vector<MenuEntry> personas;
    Builder pb { st, &personas };
    // The tick goes by id, because labels need not be unique. Both id and label are passed on.
    for (auto& p : st.personas)
        pb.add (personaItemText (p), "agent.persona", true, p.id == st.persona, {},
                args ({ p.id, p.label }));
    // Only a producer that ships personas offers them.
    if (! personas.empty())
        items.push_back (submenu ("Persona (behavioral contract)", std::move (personas)));

    b.add ("Loop Lab Mode (prompts make loop variations)", "agent.loopLab", true, st.labOn);
    b.add ("Open Crate (keeper loops)", "agent.crate");
    b.sep();
    b.add ("API Key (BYOK)...", "agent.apiKey");
    b.add ("Restart Agent Sidecar", "agent.restart");
    b.add ("Mock Agent (zero-token loop testing)", "agent.mock", true, st.mockMode);
    b.sep();
    b.add ("Reveal Agent Crash Log", "agent.revealCrashLog", st.agentCrashLogExists);
}

void connectorsMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    // Sends title, file patterns, script and an empty fourth string, in that order.
    auto import = [&] (const char* text, const char* title, const char* patterns, const char* script) {
        b.add (text, "connectors.import", true, false, {}, args ({ title, patterns, script, "" }));
    };
    // Sends script, file extension and one more word for the script, which is empty for two of the
    // three exports.
    auto exportTo = [&] (const char* text, const char* script, const char* ext, const char* sub) {
        b.add (text, "connectors.export", true, false, {}, args ({ script, ext, sub }));
    };
    items.push_back (header ("IMPORT A WORLD"));
    import ("Ableton Live (.als)...", "Import Ableton Live set", "*.als", "als_import.py");
    // Marked unavailable and given no argument: the line tells the user that the format is not
    // read.
    b.add ("FL Studio (.flp) - not read, closed format", "connectors.import", false);
    import ("DAWproject - Bitwig/Cubase/Studio One (.dawproject)...", "Import DAWproject", "*.dawproject",
            "dawproject_import.py");
    import ("REAPER (.rpp)...", "Import REAPER project", "*.rpp;*.RPP", "reaper_bridge.py");
    b.add ("Standard MIDI File (.mid)...", "connectors.importMidi");
    import ("Song Audio -> Stems Session (mp3/wav, GPU demucs)...", "Import any song as editable stems",
            "*.mp3;*.wav;*.flac;*.m4a", "stems_import.py");
    b.add ("Rekordbox Collection (collection.xml)...", "connectors.importRekordbox");
    items.push_back (header ("EXPORT THIS SONG"));
    exportTo ("Ableton Live (.als)", "als_export.py", ".als", "");
    exportTo ("DAWproject (.dawproject)", "dawproject_export.py", ".dawproject", "");
    // reaper_bridge.py serves both directions, so here the extra word "export" is passed, where
    // the import above sends an empty string.
    exportTo ("REAPER (.rpp)", "reaper_bridge.py", ".rpp", "export");
    b.add ("Standard MIDI File (.mid)", "file.exportMidi");
}

void settingsMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    b.add ("Audio & MIDI Settings...", "settings.audio");

    {
        std::vector<MenuEntry> dialects;
        Builder db { st, &dialects };
        // An empty dialect and "fresh" mean the same: the first entry is ticked and the title has
        // no suffix. "fl" gives the title "Keymap dialect  (fl)". A name outside the table ticks
        // nothing but still shows in the title.
        const bool fresh = st.dialect.isEmpty() || st.dialect == "fresh";
        for (int i = 0; i < 6; ++i)
            db.add (dialLbl[i], "settings.dialect", true,
                    st.dialect == dial[i] || (i == 0 && st.dialect.isEmpty()), {}, juce::String (dial[i]));
        items.push_back (submenu ("Keymap dialect" + (fresh ? juce::String() : "  (" + st.dialect + ")"),
                                  std::move (dialects)));
    }
    {
        std::vector<MenuEntry> binds;
        Builder bb { st, &binds };
        // The argument is the position in st.bindings, not the CC number, so it fits only as long
        // as the list keeps its order.
        for (size_t i = 0; i < st.bindings.size(); ++i)
        {
            auto& m = st.bindings[i];
            bb.add ("CC " + juce::String (m.cc) + "  ->  " + m.track + "." + m.param + "   (click to forget)",
                    "settings.forgetBinding", true, false, {}, (int) i);
        }
        // An empty list gets one line that can't be chosen instead of a blank submenu, and "Forget
        // ALL bindings" appears only when there is something to forget.
        if (st.bindings.empty())
            binds.push_back (inert ("(none learned - shift+click a mixer strip)"));
        else
        {
            bb.sep();
            bb.add ("Forget ALL bindings", "settings.forgetAllBindings");
        }
        items.push_back (submenu ("MIDI Bindings (" + juce::String ((int) st.bindings.size()) + ")", std::move (binds)));
    }
    {
        std::vector<MenuEntry> outs;
        Builder ob { st, &outs };
        // Outputs are passed on by name, while the MIDI inputs further down are passed by
        // identifier.
        for (auto& o : st.midiOutputs)
            ob.add (o.name, "settings.clockOut", true, o.on, {}, o.name);
        if (st.midiOutputs.empty())
            outs.push_back (inert ("(no MIDI outputs on this box)"));
        items.push_back (submenu ("MIDI Clock Out (sync gear)", std::move (outs)));
    }
    // The number of peers is shown only while Link is on and an edit exists; without both, the
    // label stays short.
    b.add ("Ableton Link (session sync)"
               + (st.linkOn && st.editExists ? "  -  " + juce::String (st.linkPeers) + " peer(s)" : juce::String()),
           "settings.link", true, st.linkOn);
    {
        std::vector<MenuEntry> sizes;
        Builder zb { st, &sizes };
        // Sizes from 1024 up carry the battery remark. A current size outside the table leaves all
        // entries without a tick.
        for (int n : bufferSizes)
            zb.add (juce::String (n) + " samples" + (n >= 1024 ? "  (battery-safe)" : ""), "settings.bufferSize",
                    true, n == st.bufferSize, {}, n);
        items.push_back (submenu ("Audio Buffer Size", std::move (sizes)));
    }
    {
        std::vector<MenuEntry> ins;
        Builder ib { st, &ins };
        for (auto& in : st.midiInputs)
            ib.add (in.name, "settings.midiInput", true, in.on, {}, in.identifier);
        if (st.midiInputs.empty())
            ins.push_back (inert ("(no MIDI inputs found)"));
        items.push_back (submenu ("MIDI Inputs", std::move (ins)));
    }
    b.sep();
    b.add ("Rescan VST3 Plugins", "settings.rescanPlugins");
    b.add ("Rebuild Engine From Song", "settings.rebuildEngine");
    b.sep();
    b.add ("Reveal App Crash Log", "settings.revealCrashLog", st.appCrashLogExists);
    b.add ("About VESK DAW", "settings.about");
}

// Walks submenus to any depth and keeps each id once, at its first place: "edit.openRoll" stands
// in both Edit and View but is listed one time. Separators, headers and submenu titles have no
// action and add nothing themselves.
void collectCommands (const std::vector<MenuEntry>& items, juce::StringArray& ids)
{
    for (auto& e : items)
    {
        if (e.action.isNotEmpty())
            ids.addIfNotAlreadyThere (e.action);
        collectCommands (e.sub, ids);
    }
}
} // namespace

juce::StringArray menuBarNames()
{
    return { "File", "Edit", "View", "Agent", "Connectors", "Settings" };
}

MenuData buildMenu (int index, const MenuState& st)
{
    MenuData m;
    // An index outside 0..5 gives a menu without name or items. The test also lets default below
    // stand for 5 alone. The cases must keep the order of menuBarNames, or a title would open
    // another menu's items.
    if (index < 0 || index > 5)
        return m;
    m.name = menuBarNames()[index];
    switch (index)
    {
        case 0: fileMenu (st, m.items); break;
        case 1: editMenu (st, m.items); break;
        case 2: viewMenu (st, m.items); break;
        case 3: agentMenu (st, m.items); break;
        case 4: connectorsMenu (st, m.items); break;
        default: settingsMenu (st, m.items); break;
    }
    return m;
}

juce::Array<juce::File> listSongFiles (const juce::File& songsFolder)
{
    juce::Array<juce::File> out;
    if (! songsFolder.isDirectory())
        return out;
    // Looks in the folder itself, not below it.
    auto files = songsFolder.findChildFiles (juce::File::findFiles, false, "*.json");
    files.sort();
    for (auto& f : files)
    {
        auto name = f.getFileName();
        // The side files end in .json too and so pass the wildcard: "a.report.json" and
        // "a.refs.json" are dropped here, as are names that start with an underscore.
        if (name.startsWith ("_") || name.endsWith (".report.json") || name.endsWith (".refs.json"))
            continue;
        out.add (f);
    }
    return out;
}

std::vector<MenuPersona> loadPersonas (const juce::File& personasJson)
{
    std::vector<MenuPersona> out;
    juce::var parsed;
    readJsonFile (personasJson, parsed);
    auto* obj = parsed.getDynamicObject();
    // The result of the read is not asked for, since it is enough to see whether parsed ends up as
    // an object. If it does not, the list is empty and agentMenu leaves the persona submenu out.
    if (obj == nullptr || parsed.isArray())
        return out;
    for (auto& prop : obj->getProperties())
    {
        MenuPersona p;
        p.id = prop.name.toString();
        // The id is the label until the file gives one, so {"x": {}} and even {"x": 3} yield a
        // persona shown as "x".
        p.label = p.id;
        if (auto* inner = prop.value.getDynamicObject(); inner != nullptr && ! prop.value.isArray())
        {
            if (inner->hasProperty ("label"))
                p.label = inner->getProperty ("label").toString();
            if (inner->hasProperty ("desc"))
                p.desc = inner->getProperty ("desc").toString();
        }
        out.push_back (p);
    }
    return out;
}

bool isPresetEntry (const juce::var& e)
{
    // Without a name in text form an entry is not counted as a preset.
    return e.isObject() && e.getProperty ("name", {}).isString();
}

int presetCountOf (const juce::File& libraryJson)
{
    // Message thread only: the menus ask on every opening.
    static juce::File file;
    static juce::Time modified;
    // The size starts at -1, which no file has, so the first call can't take the cached answer.
    static juce::int64 size = -1;
    static int count = 0;
    const auto m = libraryJson.getLastModificationTime();
    const auto n = libraryJson.getSize();
    // The library is read again only when its path, time or size has changed. The menus can
    // therefore ask at each opening without parsing the file.
    if (libraryJson == file && m == modified && n == size)
        return count;
    // The key is stored before the read, so a failure is remembered as well: an unreadable library
    // gives -1 from the cache until the file changes.
    file = libraryJson;
    modified = m;
    size = n;
    // A missing file keeps this 0, as does a library whose "vst_presets" is absent or no list; -1
    // is kept for a text that can't be read.
    count = 0;
    if (! libraryJson.existsAsFile())
        return count;
    // A text that does not read as a whole is one the library reads entry
    // by entry, skipping the bad ones: no number rather than a wrong one.
    juce::var parsed;
    if (! readJsonFile (libraryJson, parsed, nullptr, (juce::int64) 32 << 20))
        return count = -1;
    if (auto* list = parsed.getProperty ("vst_presets", {}).getArray())
        for (const auto& e : *list)
            count += isPresetEntry (e) ? 1 : 0;
    return count;
}

juce::String presetCountText (int n)
{
    // Negative counts read as "0".
    auto digits = juce::String (juce::jmax (0, n));
    // Commas go in from the right, so an insertion does not shift the places still to come.
    // 1234567 has 7 digits: i = 4 gives "1234,567", i = 1 gives "1,234,567", and -2 ends the loop.
    // Three digits or fewer start at 0 or below and stay as they are.
    for (int i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + "," + digits.substring (i);
    return digits;
}

juce::String personaItemText (const MenuPersona& p)
{
    // The description is cut to 46 characters to keep the menu narrow; the label is kept whole.
    return p.desc.isEmpty() ? p.label : p.label + "  -  " + p.desc.substring (0, 46);
}

juce::PopupMenu toPopupMenu (const std::vector<MenuEntry>& items, MenuRunner run)
{
    juce::PopupMenu menu;
    // Ids start at 1 because JUCE keeps 0 for a menu closed without a choice. They start again in
    // each submenu and so are not unique; the choice travels through the item's action, not its
    // id.
    int nextId = 1;
    for (auto& e : items)
    {
        switch (e.kind)
        {
            case MenuEntry::Kind::separator: menu.addSeparator(); break;
            case MenuEntry::Kind::header: menu.addSectionHeader (e.text); break;
            case MenuEntry::Kind::submenu: menu.addSubMenu (e.text, toPopupMenu (e.sub, run), true); break;
            case MenuEntry::Kind::item:
            {
                juce::PopupMenu::Item it (e.text);
                it.itemID = nextId++;
                it.isEnabled = e.enabled();
                it.isTicked = e.ticked;
                it.shortcutKeyDescription = e.shortcut;
                // The entry is copied into the callback, as the list it came from may be gone when
                // the user clicks. With an empty runner the items still show but do nothing.
                if (e.enabled() && e.action.isNotEmpty() && run)
                    it.action = [run, entry = e] { run (entry); };
                menu.addItem (std::move (it));
                break;
            }
        }
    }
    return menu;
}

int menuItemCount (const MenuData& m)
{
    // Counts the top level only, headers included. The File menu gives 8: "Open Song" is one entry
    // however many songs it holds, and the three separators are left out.
    int n = 0;
    for (auto& e : m.items)
        if (e.kind != MenuEntry::Kind::separator)
            ++n;
    return n;
}

juce::String menuCensusLine (const MenuState& st)
{
    juce::String line ("[menus] ");
    for (int i = 0; i < 6; ++i)
    {
        auto m = buildMenu (i, st);
        // Each menu adds its name, its count and a space, so the line runs like "[menus] File=8
        // Edit=..." and ends in a space.
        line << m.name << "=" << menuItemCount (m) << " ";
    }
    return line;
}

juce::StringArray allMenuCommands()
{
    // Every list the menus can show, filled, so that each command appears.
    MenuState st;
    // Only the name and the path are used, so the file need not exist.
    st.songFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile ("a.json"));
    // One made-up row is enough for each list, as the entries of a list share a command. Without a
    // persona the whole submenu would be missing, and without a binding both forget commands. A
    // new list that hides commands while empty needs its row here as well. Disabled entries count
    // too, because collectCommands looks at the action alone.
    st.personas.push_back ({ "p", "p", {} });
    st.bindings.push_back ({ 1, "t", "volume" });
    st.midiOutputs.push_back ({ "o", "o", false });
    st.midiInputs.push_back ({ "i", "i", false });
    juce::StringArray ids;
    for (int i = 0; i < 6; ++i)
        collectCommands (buildMenu (i, st).items, ids);
    return ids;
}

juce::StringArray pluginScanArgv (const juce::File& root)
{
    // Program and argument are separate elements, so a space in the root's path needs no quoting
    // here.
    return { root.getChildFile ("app/build/tq_artefacts/Release/tq").getFullPathName(), "scan-plugins" };
}

PluginScanReport pluginScanReport (const juce::String& output, int exitCode)
{
    auto lines = juce::StringArray::fromLines (output.trimEnd());
    lines.removeEmptyStrings();
    // The last line that is not blank stands for the whole output, cut to 140 characters. Output
    // "a", "boom" with exit code 2 reads "plugin scan failed (exit 2): boom"; with no output the
    // colon is left out too.
    const auto last = lines.isEmpty() ? juce::String() : lines[lines.size() - 1].trim().substring (0, 140);
    if (exitCode != 0)
        return { false, "plugin scan failed (exit " + juce::String (exitCode) + ")" + (last.isNotEmpty() ? ": " + last : juce::String()) };
    return { true, "[connector] plugin scan done" + (last.isNotEmpty() ? " - " + last : juce::String()) };
}

juce::String aboutBoxText (const juce::String& version)
{
    return "A session studio - with a producer inside.\n\nVersion " + version
           + "\nEverything the producer makes is symbolic: .dsp sources, song.json, engine edits."
             "\nNo black-box audio generation.";
}

juce::String linkActivityText (bool nowOn)
{
    // Takes the new state, unlike clockOutActivityText below, which is given the state before the
    // change.
    return juce::String ("[ui] Ableton Link ") + (nowOn ? "ON - apps and gear on this network share tempo + start/stop" : "off");
}

juce::String clockOutActivityText (const juce::String& deviceName, bool wasOn)
{
    // wasOn is the state before the click, so true words the switch-off and false the new
    // connection with its hint.
    return "[ui] MIDI clock " + juce::String (wasOn ? "off: " : "-> ") + deviceName
           + (wasOn ? "" : " (gear follows the transport)");
}

juce::String bufferActivityText (int samples)
{
    return "[ui] audio buffer -> " + juce::String (samples) + " samples";
}

} // namespace veskdaw
