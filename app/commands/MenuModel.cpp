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
    MenuEntry e;
    e.text = text;
    e.available = false;
    return e;
}

// Builds the entries of one menu against the state's wiring list.
struct Builder
{
    const MenuState& st;
    std::vector<MenuEntry>* out;

    MenuEntry& add (const juce::String& text, const juce::String& action, const juce::String& needs,
                    bool available = true, bool ticked = false, const juce::String& shortcut = {},
                    const juce::var& arg = {})
    {
        MenuEntry e;
        e.text = text;
        e.action = action;
        e.needs = needs;
        e.arg = arg;
        e.available = available;
        e.ticked = ticked;
        e.shortcut = shortcut;
        e.wired = st.wiredOps.contains (needs);
        if (! e.wired)
            e.reason = "not built yet: " + needs;
        out->push_back (std::move (e));
        return out->back();
    }

    void sep() { out->push_back (separator()); }
};

const char* const snapNames[] = { "off (SLIP)", "bar", "1/4", "1/8", "1/16", "1/32" };
const int uiScales[] = { 80, 90, 100, 110, 125, 150 };
const char* const dial[] = { "fresh", "fl", "live", "logic", "protools", "cubase" };
const char* const dialLbl[] = { "Fresh (canonical)", "FL Studio", "Ableton Live", "Logic Pro", "Pro Tools", "Cubase" };
const int bufferSizes[] = { 128, 256, 512, 1024, 2048 };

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
    b.add ("New Song", "file.new", "newSong");

    std::vector<MenuEntry> songs;
    Builder sb { st, &songs };
    for (auto& f : st.songFiles)
        sb.add (f.getFileNameWithoutExtension(), "file.open", "loadSong", true,
                f.getFileNameWithoutExtension() == st.currentSongName, {}, f.getFullPathName());
    items.push_back (submenu ("Open Song", std::move (songs)));

    b.add ("Save Now", "file.save", "saveNow", true, false, "ctrl+S");
    b.sep();
    b.add ("Export Master WAV (C2PA-signed)", "file.exportWav", "startExport", ! st.exportRunning);
    b.add ("Export MIDI (.mid)", "file.exportMidi", "exportMidiFile");
    b.sep();
    b.add ("Reveal Songs Folder", "file.revealSongs", "revealFile", true, false, {}, "songs");
    b.add ("Reveal Project Root", "file.revealRoot", "revealFile", true, false, {}, "");
    b.sep();
    b.add ("Quit", "file.quit", "quit");
}

void editMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    const bool sel = st.validSelection();
    b.add ("Undo", "edit.undo", "undo", st.canUndo, false, "ctrl+Z");
    b.add ("Redo", "edit.redo", "redo", st.canRedo, false, "ctrl+shift+Z");
    b.sep();
    b.add ("Add Track...", "edit.addTrack", "addTrackMenu");
    b.add ("Delete Selected Track" + (sel ? " (" + st.selectedTrackName + ")" : juce::String()),
           "edit.deleteTrack", "deleteTrack", sel, false, {}, st.selectedTrack);
    b.add ("Open Piano Roll on Selection", "edit.openRoll", "openRoll", sel && ! st.takePending, false, {},
           st.selectedTrack)
        .recheck = "noTakePending";
    b.add ("FX Rack on Selection", "edit.trackRack", "openRack", sel, false, {}, juce::jmax (st.selectedTrack, 0));
    b.add ("Master Rack + Verdict", "edit.masterRack", "openRack");
    b.add ("Tune Lab (Context-Tune)", "edit.tuneLab", "openTuneLab", sel);
    b.add ("Time Machine (song history)", "edit.timeMachine", "openTimeMachine");
    b.sep();
    b.add ("Duplicate Loop-Region Bars (selected track)", "edit.duplicateLoopRegion", "laneLoopRegion",
           st.validLoopRegion(), false, {}, st.selectedTrack)
        .recheck = "laneExists";
    b.add ("Clear Notes in Loop Region (selected track)", "edit.clearLoopRegion", "laneLoopRegion",
           st.validLoopRegion(), false, {}, st.selectedTrack)
        .recheck = "laneExists";
    b.sep();

    std::vector<MenuEntry> snaps;
    Builder sb { st, &snaps };
    for (int i = 1; i <= 6; ++i)
        sb.add (snapNames[i - 1], "edit.snap", "setSnap", true, st.snapId == i, {}, i);
    items.push_back (submenu ("Snap Grid", std::move (snaps)));

    b.add ("Flip GRID <-> SLIP", "edit.flipGridSlip", "flipGridSlip", true, false, "G");
    b.add ("Loop Playback", "edit.loop", "toggleLoop", true, st.loopOn, "L");
}

void viewMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    const bool live = st.liveShowing;
    const bool mixer = ! live && st.mixerShowing;
    const bool arrange = ! live && ! mixer;
    b.add ("Arrange", "view.arrange", "setView", true, arrange && ! st.rollShowing, "F5", 0);
    b.add ("Score (notation editor)", "view.score", "showScore", true, st.scoreShowing, "F8");
    b.add ("Mixer", "view.mixer", "setView", true, mixer, "F6", 1);
    b.add ("Live (session grid)", "view.live", "setView", true, live, "F7", 2);
    b.add ("Piano Roll (selected track)", "view.roll", "openRoll", st.validSelection() && ! st.takePending,
           st.rollShowing, {}, st.selectedTrack)
        .recheck = "noTakePending";
    b.sep();
    b.add ("Files Rail", "view.files", "toggleFiles", true, st.filesOn);
    b.add ("Sounds Rail (4,366 presets)", "view.sounds", "toggleSounds", true, st.soundsOn);
    b.add ("Agent Dock", "view.agentDock", "toggleAgentDock", true, st.agentDockOn);
    b.add ("Agent Mode (chat-first)", "view.agentMode", "setAgentMode", true, st.agentMode, "F4", ! st.agentMode);
    b.add ("Jam: the AI band plays the room (live)", "view.jam", "toggleJam", true, st.jamRunning);
    b.sep();
    b.add ("Every Gesture (the help card)", "view.help", "showHelp", true, false, "?");
    b.sep();
    b.add ("Zoom In", "view.zoomIn", "zoomTimelineOrRoll", true, false, "+", 1);
    b.add ("Zoom Out", "view.zoomOut", "zoomTimelineOrRoll", true, false, "-", -1);
    b.add ("Fit Whole Song", "view.fit", "fitWholeSong");
    b.add ("Fold All Families", "view.foldAll", "foldFamilies", st.numFamilies > 0, false, {}, true);
    b.add ("Unfold All Families", "view.unfoldAll", "foldFamilies", st.numFamilies > 0 && st.numFolded > 0, false,
           {}, false);
    b.add ("Reset Row Density (ctrl+wheel on headers)", "view.resetDensity", "resetRowDensity",
           std::abs (st.rowDensity - 1.0) > 0.01);

    std::vector<MenuEntry> scales;
    Builder sb { st, &scales };
    for (int p : uiScales)
        sb.add (juce::String (p) + "%", "view.uiScale", "setUiScale", true, std::abs (st.uiScale - p / 100.0) < 0.011,
                {}, p / 100.0);
    items.push_back (submenu ("UI Scale - whole program (ctrl+shift+= / -)", std::move (scales)));

    b.sep();
    b.add ("Gesture Map", "view.gestureMap", "toggleHelp", true, st.helpShown, "?");
}

void agentMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    const bool tp = st.takePending;
    b.add ("Stop Current Run", "agent.stop", "requestStop", st.agentBusy);
    b.add (tp ? "Keep Take" : "Keep Take (none pending)", "agent.keep", "decideProposal", tp);
    b.add (tp ? "Pass on Take" : "Pass on Take (none pending)", "agent.pass", "requestReject", tp);
    b.add ("Audition Take A/B", "agent.audition", "toggleAudition", tp, st.auditionTake);
    b.sep();

    std::vector<MenuEntry> personas;
    Builder pb { st, &personas };
    for (auto& p : st.personas)
        pb.add (personaItemText (p), "agent.persona", "setPersona", true, p.id == st.persona, {},
                args ({ p.id, p.label }));
    items.push_back (submenu ("Persona (behavioral contract)", std::move (personas)));

    b.add ("Loop Lab Mode (prompts make loop variations)", "agent.loopLab", "toggleLab", true, st.labOn);
    b.add ("Open Crate (keeper loops)", "agent.crate", "showCrate");
    b.sep();
    b.add ("API Key (BYOK)...", "agent.apiKey", "promptForKey");
    b.add ("Restart Agent Sidecar", "agent.restart", "restartSidecar");
    b.add ("Mock Agent (zero-token loop testing)", "agent.mock", "toggleMock", true, st.mockMode);
    b.sep();
    b.add ("Reveal Agent Crash Log", "agent.revealCrashLog", "revealFile", st.agentCrashLogExists, false, {},
           "agent/ipc/sidecar_crash.log");
}

void connectorsMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    auto import = [&] (const char* text, const char* title, const char* patterns, const char* script) {
        b.add (text, "connectors.import", "chooseAndImport", true, false, {}, args ({ title, patterns, script, "" }));
    };
    auto exportTo = [&] (const char* text, const char* script, const char* ext, const char* sub) {
        b.add (text, "connectors.export", "exportVia", true, false, {}, args ({ script, ext, sub }));
    };
    items.push_back (header ("IMPORT A WORLD"));
    import ("Ableton Live (.als)...", "Import Ableton Live set", "*.als", "als_import.py");
    import ("FL Studio (.flp)...", "Import FL Studio project", "*.flp", "flp_import.py");
    import ("DAWproject - Bitwig/Cubase/Studio One (.dawproject)...", "Import DAWproject", "*.dawproject",
            "dawproject_import.py");
    import ("REAPER (.rpp)...", "Import REAPER project", "*.rpp;*.RPP", "reaper_bridge.py");
    b.add ("Standard MIDI File (.mid)...", "connectors.importMidi", "importMidiViaChooser");
    import ("Song Audio -> Stems Session (mp3/wav, GPU demucs)...", "Import any song as editable stems",
            "*.mp3;*.wav;*.flac;*.m4a", "stems_import.py");
    b.add ("Rekordbox Collection (collection.xml)...", "connectors.importRekordbox", "importRekordboxViaChooser");
    items.push_back (header ("EXPORT THIS SONG"));
    exportTo ("Ableton Live (.als)", "als_export.py", ".als", "");
    exportTo ("DAWproject (.dawproject)", "dawproject_export.py", ".dawproject", "");
    exportTo ("REAPER (.rpp)", "reaper_bridge.py", ".rpp", "export");
    b.add ("Standard MIDI File (.mid)", "connectors.exportMidi", "exportMidiFile");
}

void settingsMenu (const MenuState& st, std::vector<MenuEntry>& items)
{
    Builder b { st, &items };
    b.add ("Audio & MIDI Settings...", "settings.audio", "showAudioSettings");

    {
        std::vector<MenuEntry> dialects;
        Builder db { st, &dialects };
        const bool fresh = st.dialect.isEmpty() || st.dialect == "fresh";
        for (int i = 0; i < 6; ++i)
            db.add (dialLbl[i], "settings.dialect", "setDialect", true,
                    st.dialect == dial[i] || (i == 0 && st.dialect.isEmpty()), {}, juce::String (dial[i]));
        items.push_back (submenu ("Keymap dialect" + (fresh ? juce::String() : "  (" + st.dialect + ")"),
                                  std::move (dialects)));
    }
    {
        std::vector<MenuEntry> binds;
        Builder bb { st, &binds };
        for (size_t i = 0; i < st.bindings.size(); ++i)
        {
            auto& m = st.bindings[i];
            bb.add ("CC " + juce::String (m.cc) + "  ->  " + m.track + "." + m.param + "   (click to forget)",
                    "settings.forgetBinding", "forgetBinding", true, false, {}, (int) i);
        }
        if (st.bindings.empty())
            binds.push_back (inert ("(none learned - shift+click a mixer strip)"));
        else
        {
            bb.sep();
            bb.add ("Forget ALL bindings", "settings.forgetAllBindings", "forgetAllBindings");
        }
        items.push_back (submenu ("MIDI Bindings (" + juce::String ((int) st.bindings.size()) + ")", std::move (binds)));
    }
    {
        std::vector<MenuEntry> outs;
        Builder ob { st, &outs };
        for (auto& o : st.midiOutputs)
            ob.add (o.name, "settings.clockOut", "toggleClockOut", true, o.on, {}, o.name);
        if (st.midiOutputs.empty())
            outs.push_back (inert ("(no MIDI outputs on this box)"));
        items.push_back (submenu ("MIDI Clock Out (sync gear)", std::move (outs)));
    }
    b.add ("Ableton Link (session sync)"
               + (st.linkOn && st.editExists ? "  -  " + juce::String (st.linkPeers) + " peer(s)" : juce::String()),
           "settings.link", "toggleLink", true, st.linkOn);
    {
        std::vector<MenuEntry> sizes;
        Builder zb { st, &sizes };
        for (int n : bufferSizes)
            zb.add (juce::String (n) + " samples" + (n >= 1024 ? "  (battery-safe)" : ""), "settings.bufferSize",
                    "setBufferSize", true, n == st.bufferSize, {}, n);
        items.push_back (submenu ("Audio Buffer Size", std::move (sizes)));
    }
    {
        std::vector<MenuEntry> ins;
        Builder ib { st, &ins };
        for (auto& in : st.midiInputs)
            ib.add (in.name, "settings.midiInput", "toggleMidiInput", true, in.on, {}, in.identifier);
        if (st.midiInputs.empty())
            ins.push_back (inert ("(no MIDI inputs found)"));
        items.push_back (submenu ("MIDI Inputs", std::move (ins)));
    }
    b.sep();
    b.add ("Rescan VST3 Plugins", "settings.rescanPlugins", "rescanPlugins");
    b.add ("Rebuild Engine From Song", "settings.rebuildEngine", "rebuildEngine");
    b.sep();
    b.add ("Reveal App Crash Log", "settings.revealCrashLog", "revealFile", st.appCrashLogExists, false, {},
           "agent/ipc/app_crash.log");
    b.add ("About VESK DAW", "settings.about", "showAbout");
}

void collectOps (const std::vector<MenuEntry>& items, juce::StringArray& ops)
{
    for (auto& e : items)
    {
        if (e.needs.isNotEmpty())
            ops.addIfNotAlreadyThere (e.needs);
        collectOps (e.sub, ops);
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
    auto files = songsFolder.findChildFiles (juce::File::findFiles, false, "*.json");
    files.sort();
    for (auto& f : files)
    {
        auto name = f.getFileName();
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
    if (obj == nullptr || parsed.isArray())
        return out;
    for (auto& prop : obj->getProperties())
    {
        MenuPersona p;
        p.id = prop.name.toString();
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

juce::String personaItemText (const MenuPersona& p)
{
    return p.desc.isEmpty() ? p.label : p.label + "  -  " + p.desc.substring (0, 46);
}

juce::PopupMenu toPopupMenu (const std::vector<MenuEntry>& items, MenuRunner run)
{
    juce::PopupMenu menu;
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
        line << m.name << "=" << menuItemCount (m) << " ";
    }
    return line;
}

juce::StringArray allMenuOps()
{
    // Every list the menus can show, filled, so that each operation appears.
    MenuState st;
    st.songFiles.add (juce::File::getCurrentWorkingDirectory().getChildFile ("a.json"));
    st.personas.push_back ({ "p", "p", {} });
    st.bindings.push_back ({ 1, "t", "volume" });
    st.midiOutputs.push_back ({ "o", "o", false });
    st.midiInputs.push_back ({ "i", "i", false });
    juce::StringArray ops;
    for (int i = 0; i < 6; ++i)
        collectOps (buildMenu (i, st).items, ops);
    return ops;
}

juce::StringArray pluginScanArgv (const juce::File& root)
{
    return { root.getChildFile ("app/build/tq_artefacts/Release/tq").getFullPathName(), "scan-plugins" };
}

juce::String aboutBoxText (const juce::String& version)
{
    return "A session studio - with a producer inside.\n\nVersion " + version
           + "\nEverything the producer makes is symbolic: .dsp sources, song.json, engine edits."
             "\nNo black-box audio generation.";
}

juce::String linkActivityText (bool nowOn)
{
    return juce::String ("[ui] Ableton Link ") + (nowOn ? "ON - apps and gear on this network share tempo + start/stop" : "off");
}

juce::String clockOutActivityText (const juce::String& deviceName, bool wasOn)
{
    return "[ui] MIDI clock " + juce::String (wasOn ? "off: " : "-> ") + deviceName
           + (wasOn ? "" : " (gear follows the transport)");
}

juce::String bufferActivityText (int samples)
{
    return "[ui] audio buffer -> " + juce::String (samples) + " samples";
}

} // namespace veskdaw
