/*
 * Builds the pop-up menus as lists of MenuEntry and holds the small rules around them: which
 * sounds are offered, what a new track starts with, which click opens which menu. The builders
 * share Adder, which appends to a list it only refers to, so each submenu is filled in a vector of
 * its own and then moved into its parent. What a choice means travels in the entry's action and
 * arg. A menu shows the state passed in when it was built and does not follow later changes.
 */
#include "PopupMenus.h"

#include <cmath>

namespace veskdaw
{
namespace
{
// Adds entries that run commands of the table (null: every command counts
// as available); an entry whose command is missing shows disabled with the
// table's reason.
struct Adder
{
    const CommandTable* commands;
    std::vector<MenuEntry>& out;

    // The returned reference points into the vector and goes stale at the next append, so use it
    // at once. Availability and wiring stay separate: an entry can be switched off by the menu's
    // own condition even when its command exists.
    MenuEntry& add (const juce::String& text, const juce::String& command, const juce::var& arg = {},
                    bool ticked = false, bool available = true)
    {
        MenuEntry e;
        e.text = text;
        e.action = command;
        e.arg = arg;
        e.ticked = ticked;
        e.available = available;
        if (commands != nullptr && command.isNotEmpty())
        {
            e.wired = commands->isAvailable (command);
            e.reason = commands->reason (command);
        }
        out.push_back (std::move (e));
        return out.back();
    }

    // With no action and available false, the line shows as disabled text and has nothing to run.
    void inert (const juce::String& text)
    {
        MenuEntry e;
        e.text = text;
        e.available = false;
        out.push_back (std::move (e));
    }

    void sep()
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::separator;
        out.push_back (std::move (e));
    }

    void header (const juce::String& text)
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::header;
        e.text = text;
        out.push_back (std::move (e));
    }

    void submenu (const juce::String& text, std::vector<MenuEntry> items)
    {
        MenuEntry e;
        e.kind = MenuEntry::Kind::submenu;
        e.text = text;
        e.sub = std::move (items);
        out.push_back (std::move (e));
    }
};

juce::var pair (const juce::String& a, const juce::String& b)
{
    return juce::Array<juce::var> { a, b };
}
} // namespace

// Leaves out the effects, the test tone and the limiter, which are no instruments for a track. The
// prefix test is case-sensitive, and the order of the input is kept.
juce::StringArray instrumentMenuNames (const std::vector<std::string>& dspNames)
{
    juce::StringArray out;
    for (auto& n : dspNames)
    {
        juce::String name (n);
        if (name.startsWith ("fx_") || name == "test_sine" || name == "master_limiter")
            continue;
        out.add (name);
    }
    return out;
}

// Looks only at the folder's direct children and does not check their contents, so a folder
// without a usable kit is listed too; markUnmakeableSounds can disable it afterwards.
juce::StringArray kitFolderNames (const juce::File& kitsFolder)
{
    juce::StringArray out;
    for (auto& f : kitsFolder.findChildFiles (juce::File::findDirectories, false, "*"))
        out.add (f.getFileName());
    return out;
}

SongTrack makeNewTrack (const juce::String& kind, const juce::String& name)
{
    SongTrack t;
    t.source.kind = kind;
    // An audio track returns early with an empty id and no notes, since the starter note below is
    // for tracks that play a sound from notes.
    if (kind == "audio")
    {
        t.name = "audio";
        t.source.id = {};
        t.gainDb = 0.0;
        return t;
    }
    if (kind == "vst3")
    {
        // This kind ignores the name argument: both the track name and the source id are fixed
        // here. The other kinds use the given name for both.
        t.name = "dexed";
        t.source.id = "Dexed";
        t.gainDb = -9.0;
    }
    else
    {
        t.name = name;
        t.source.id = name;
        t.gainDb = kind == "sample" ? -8.0 : -6.0;
    }
    // One short note at the very start, pitch 60 (middle C), so the new track is not empty.
    SongNote starter;
    starter.start = 0.0;
    starter.len = 0.25;
    starter.pitch = 60;
    starter.vel = 0.8;
    starter.chance = 1.0;
    t.notes.push_back (starter);
    return t;
}

// Each item carries a number that is also the key of its ready-made track in makers, so the chosen
// arg leads straight to the track to add. Numbers follow the order of the maker calls: with two
// instruments and three kits, audio is 1, the instruments 2 and 3, the kits 4 to 6 and Dexed 7.
AddTrackMenu buildAddTrackMenu (const juce::StringArray& instruments, const juce::StringArray& kits)
{
    AddTrackMenu m;
    // No command table is passed, so these entries all count as wired; markUnmakeableSounds can
    // still disable some.
    Adder a { nullptr, m.items };
    int id = 1;
    auto maker = [&] (Adder& into, const juce::String& text, SongTrack t) {
        m.makers[id] = std::move (t);
        into.add (text, "addTrack.make", id);
        ++id;
    };
    maker (a, "Audio (empty)", makeNewTrack ("audio", {}));
    a.sep();
    std::vector<MenuEntry> faust, kit;
    Adder fa { nullptr, faust }, ka { nullptr, kit };
    for (auto& n : instruments)
        maker (fa, n, makeNewTrack ("faust", n));
    for (auto& n : kits)
        maker (ka, n, makeNewTrack ("sample", n));
    a.submenu ("Faust instrument", std::move (faust));
    a.submenu ("Sample kit", std::move (kit));
    maker (a, "Dexed (VST3)", makeNewTrack ("vst3", {}));
    return m;
}

// Works on the list from buildAddTrackMenu and finds entries by their visible text, so renaming
// "Dexed (VST3)" or "Sample kit" there without changing it here would leave unusable sounds
// enabled. A null kitUsable leaves the kits as they are.
void markUnmakeableSounds (std::vector<MenuEntry>& items, const std::function<bool (const juce::String&)>& kitUsable,
                           bool dexedKnown)
{
    for (auto& e : items)
    {
        if (e.text == "Dexed (VST3)" && ! dexedKnown)
        {
            e.available = false;
            e.reason = "Dexed is not installed (Settings > Rescan VST3 Plugins)";
        }
        if (e.text == "Sample kit")
            for (auto& k : e.sub)
                if (kitUsable && ! kitUsable (k.text))
                {
                    k.available = false;
                    k.reason = "kits/" + k.text + " has no kit.json";
                }
    }
}

// A click counts only inside a well of at least 1 by 1 px while none of the other views covers it;
// a popup click then opens the well's menu, a plain one the add-track menu.
WellClick decideWellClick (bool rollMixerOrLiveShowing, juce::Rectangle<float> well, juce::Point<float> pos,
                           bool popupClick)
{
    if (rollMixerOrLiveShowing || well.getWidth() < 1.0f || well.getHeight() < 1.0f || ! well.contains (pos))
        return WellClick::none;
    return popupClick ? WellClick::wellMenu : WellClick::addTrackMenu;
}

std::vector<MenuEntry> buildWellMenu (const CommandTable* commands)
{
    std::vector<MenuEntry> items;
    Adder a { commands, items };
    a.add ("Add track...", "edit.addTrack");
    a.inert ("Paste a sound here: drag from Files / Sounds rails");
    return items;
}

// Falls back to the source's kind when it has no id, as for the audio tracks made by makeNewTrack.
juce::String soundMenuTitle (const SongTrack& t)
{
    return "Change sound (" + (t.source.id.isNotEmpty() ? t.source.id : t.source.kind) + ")";
}

std::vector<MenuEntry> buildSoundMenu (const Song& song, int trackIndex, const juce::StringArray& instruments,
                                       const juce::StringArray& kits, const juce::StringArray& vst3Names,
                                       const CommandTable* commands, int presetCount)
{
    const bool valid = trackIndex >= 0 && trackIndex < (int) song.tracks.size();
    // Stands in for the source when the index is out of range, so src always refers to something;
    // no item is ticked then, but the menu is still built with that index in its args.
    const SongSource none { "", {}, {}, {} };
    const auto& src = valid ? song.tracks[(size_t) trackIndex].source : none;
    auto is = [&] (const char* kind, const juce::String& id) { return valid && src.kind == kind && src.id == id; };

    std::vector<MenuEntry> items, faust, kit, vst;
    Adder a { commands, items }, fa { commands, faust }, ka { commands, kit }, va { commands, vst };
    // The arg is [track index, section, name], so the command knows the target without asking for
    // the current selection.
    auto assign = [trackIndex] (const char* section, const juce::String& name) {
        return juce::Array<juce::var> { trackIndex, section, name };
    };
    for (auto& n : instruments)
        fa.add (n, "sound.assign", assign ("INSTRUMENTS", n), is ("faust", n));
    for (auto& n : kits)
        ka.add (n, "sound.assign", assign ("KITS", n), is ("sample", n));
    for (auto& n : vst3Names)
        va.add (n, "sound.assign", assign ("VST3", n), is ("vst3", n));
    a.submenu ("Faust instrument", std::move (faust));
    a.submenu ("Sample kit", std::move (kit));
    // An empty VST3 list drops the whole submenu, while the other two stay even when empty.
    if (! vst.empty())
        a.submenu ("VST3", std::move (vst));
    a.sep();
    // A count of 0 is still shown as a number; only a negative one, meaning unknown, leaves it
    // out.
    a.add (presetCount >= 0 ? "Browse " + presetCountText (presetCount) + " presets (Sounds rail)..."
                            : juce::String ("Browse presets (Sounds rail)..."),
           "sound.browsePresets", trackIndex);
    return items;
}

// The parts depend on what is at hand. With nothing selected and nothing on the clipboard the list
// is empty; with only notes on the clipboard it holds just Paste. Two selected clips and an empty
// clipboard give Cut, Copy, a separator and Delete.
std::vector<MenuEntry> buildBlockMenu (int selectedNotes, int selectedClips, int clipboardNotes, const CommandTable* commands)
{
    std::vector<MenuEntry> items;
    Adder a { commands, items };
    const bool any = selectedNotes > 0 || selectedClips > 0;
    if (any)
    {
        a.add ("Cut (ctrl+X)", "block.cut"); // cuts only what is still selected when chosen
        a.add ("Copy (ctrl+C)", "block.copy");
    }
    if (clipboardNotes > 0)
        a.add ("Paste at playhead (ctrl+V)", "block.paste");
    if (! any)
        return items;
    a.sep();
    // repeating and transposing work on notes; whole clips are cut, copied and deleted
    if (selectedNotes > 0)
    {
        a.add ("Duplicate right (ctrl+D)", "block.duplicate");
        const std::pair<int, const char*> transposes[] = { { 1, "block.transposeUp" }, { -1, "block.transposeDown" },
                                                           { 12, "block.transposeUpOct" }, { -12, "block.transposeDownOct" } };
        // Only positive steps need an explicit sign, since a negative number prints its own: "+12
        // st" but "-12 st".
        for (auto& [st, command] : transposes)
            a.add ("Transpose " + juce::String (st > 0 ? "+" : "") + juce::String (st) + " st", command);
        a.sep();
    }
    a.add ("Delete (del)", "block.delete");
    return items;
}

std::vector<MenuEntry> buildClickOptionsMenu (const ClickSettings& s, const CommandTable* commands)
{
    std::vector<MenuEntry> items, countIn, volume;
    Adder a { commands, items }, ca { commands, countIn }, va { commands, volume };
    a.header ("METRONOME");
    // The numbers are mode ids, not beat counts: "1 beat" is mode 4 and "2 bars" is mode 2.
    // Listing them by length means the order here must not be used to derive the mode.
    const std::pair<const char*, int> ci[] = { { "none", 0 }, { "1 beat", 4 }, { "2 beats", 3 }, { "1 bar", 1 }, { "2 bars", 2 } };
    for (auto& [label, mode] : ci)
        ca.add (label, "click.countIn", pair (label, juce::String (mode)), s.countIn == mode);
    a.submenu ("Count-in before recording", std::move (countIn));
    const std::pair<const char*, double> gl[] = { { "quiet", 0.3 }, { "normal", 0.6 }, { "loud", 1.0 } };
    // The tolerance absorbs small differences in the stored gain: 0.58 ticks "normal", while 0.45
    // ticks nothing. The levels lie at least 0.3 apart, so no two can be ticked together.
    for (auto& [label, gain] : gl)
        va.add (label, "click.gain", gain, std::abs (s.gain - gain) < 0.05);
    a.submenu ("Click volume", std::move (volume));
    a.add ("Only while recording", "click.recOnly", {}, s.recOnly);
    a.add ("Emphasise bar downbeats", "click.bars", {}, s.bars);
    return items;
}

// itemText is the menu label, the first half of the count-in item's arg: "2 beats" gives "record
// counts in 2 beats of click first". Mode 0 ignores it.
juce::String countInStatusText (const juce::String& itemText, int mode)
{
    return mode == 0 ? juce::String ("count-in off (record starts instantly)")
                     : "record counts in " + itemText + " of click first";
}

juce::String clickRecOnlyStatusText (bool nowOn)
{
    return nowOn ? "click sounds ONLY while recording" : "click rides play + record";
}

juce::String newSongTemplateJson()
{
    // "hat" and "pad_evolve" stand in for two voices the instrument set does
    // not have; every id here is a built-in instrument.
    const char* lines[] = {
        "{",
        "  \"bpm\": 120,",
        "  \"lengthBars\": 8,",
        "  \"key\": \"A minor\",",
        "  \"tracks\": [",
        "    {\"name\": \"kick\", \"source\": {\"kind\": \"faust\", \"id\": \"kick_punch\"}, \"gainDb\": -6, \"notes\": []},",
        "    {\"name\": \"hats\", \"source\": {\"kind\": \"faust\", \"id\": \"hat\"}, \"gainDb\": -12, \"notes\": []},",
        "    {\"name\": \"bass\", \"source\": {\"kind\": \"faust\", \"id\": \"bass_warm\"}, \"gainDb\": -9, \"notes\": []},",
        "    {\"name\": \"keys\", \"source\": {\"kind\": \"faust\", \"id\": \"pad_evolve\"}, \"gainDb\": -12, \"notes\": []}",
        "  ],",
        "  \"master\": [{\"id\": \"fx_brickwall\", \"params\": {\"ceiling\": -1.0}}],",
        "  \"masterGainDb\": 0",
        "}",
    };
    juce::String out;
    // Every line ends in CR LF, the closing brace included, whatever the platform.
    for (auto* l : lines)
        out << l << "\r\n";
    return out;
}

} // namespace veskdaw
