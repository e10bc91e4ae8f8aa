#include "PopupMenus.h"

#include <cmath>

namespace veskdaw
{
namespace
{
struct Adder
{
    const juce::StringArray& wired;
    std::vector<MenuEntry>& out;

    MenuEntry& add (const juce::String& text, const juce::String& action, const juce::String& needs,
                    const juce::var& arg = {}, bool ticked = false, bool available = true)
    {
        MenuEntry e;
        e.text = text;
        e.action = action;
        e.needs = needs;
        e.arg = arg;
        e.ticked = ticked;
        e.available = available;
        e.wired = wired.contains (needs);
        if (! e.wired)
            e.reason = "not built yet: " + needs;
        out.push_back (std::move (e));
        return out.back();
    }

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
    if (kind == "audio")
    {
        t.name = "audio";
        t.source.id = {};
        t.gainDb = 0.0;
        return t;
    }
    if (kind == "vst3")
    {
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
    SongNote starter;
    starter.start = 0.0;
    starter.len = 0.25;
    starter.pitch = 60;
    starter.vel = 0.8;
    starter.chance = 1.0;
    t.notes.push_back (starter);
    return t;
}

AddTrackMenu buildAddTrackMenu (const juce::StringArray& instruments, const juce::StringArray& kits,
                                const juce::StringArray& wiredOps)
{
    AddTrackMenu m;
    Adder a { wiredOps, m.items };
    int id = 1;
    auto maker = [&] (Adder& into, const juce::String& text, SongTrack t) {
        m.makers[id] = std::move (t);
        into.add (text, "addTrack.make", "addTrack", id);
        ++id;
    };
    maker (a, "Audio (empty)", makeNewTrack ("audio", {}));
    a.sep();
    std::vector<MenuEntry> faust, kit;
    Adder fa { wiredOps, faust }, ka { wiredOps, kit };
    for (auto& n : instruments)
        maker (fa, n, makeNewTrack ("faust", n));
    for (auto& n : kits)
        maker (ka, n, makeNewTrack ("sample", n));
    a.submenu ("Faust instrument", std::move (faust));
    a.submenu ("Sample kit", std::move (kit));
    maker (a, "Dexed (VST3)", makeNewTrack ("vst3", {}));
    return m;
}

WellClick decideWellClick (bool rollMixerOrLiveShowing, juce::Rectangle<float> well, juce::Point<float> pos,
                           bool popupClick)
{
    if (rollMixerOrLiveShowing || well.getWidth() < 1.0f || well.getHeight() < 1.0f || ! well.contains (pos))
        return WellClick::none;
    return popupClick ? WellClick::wellMenu : WellClick::addTrackMenu;
}

std::vector<MenuEntry> buildWellMenu (const juce::StringArray& wiredOps)
{
    std::vector<MenuEntry> items;
    Adder a { wiredOps, items };
    a.add ("Add track...", "well.addTrack", "addTrackMenu");
    a.inert ("Paste a sound here: drag from Files / Sounds rails");
    return items;
}

juce::String soundMenuTitle (const SongTrack& t)
{
    return "Change sound (" + (t.source.id.isNotEmpty() ? t.source.id : t.source.kind) + ")";
}

std::vector<MenuEntry> buildSoundMenu (const Song& song, int trackIndex, const juce::StringArray& instruments,
                                       const juce::StringArray& kits, const juce::StringArray& vst3Names,
                                       const juce::StringArray& wiredOps)
{
    const bool valid = trackIndex >= 0 && trackIndex < (int) song.tracks.size();
    const SongSource none { "", {}, {}, {} };
    const auto& src = valid ? song.tracks[(size_t) trackIndex].source : none;
    auto is = [&] (const char* kind, const juce::String& id) { return valid && src.kind == kind && src.id == id; };

    std::vector<MenuEntry> items, faust, kit, vst;
    Adder a { wiredOps, items }, fa { wiredOps, faust }, ka { wiredOps, kit }, va { wiredOps, vst };
    for (auto& n : instruments)
        fa.add (n, "sound.assign", "assignSourceToTrack", pair ("INSTRUMENTS", n), is ("faust", n));
    for (auto& n : kits)
        ka.add (n, "sound.assign", "assignSourceToTrack", pair ("KITS", n), is ("sample", n));
    for (auto& n : vst3Names)
        va.add (n, "sound.assign", "assignSourceToTrack", pair ("VST3", n), is ("vst3", n));
    a.submenu ("Faust instrument", std::move (faust));
    a.submenu ("Sample kit", std::move (kit));
    if (! vst.empty())
        a.submenu ("VST3", std::move (vst));
    a.sep();
    a.add ("Browse 4,366 presets (Sounds rail)...", "sound.browsePresets", "openSoundsRail");
    return items;
}

std::vector<MenuEntry> buildBlockMenu (int selectedNotes, int clipboardNotes, const juce::StringArray& wiredOps)
{
    std::vector<MenuEntry> items;
    Adder a { wiredOps, items };
    if (selectedNotes > 0)
    {
        a.add ("Cut (ctrl+X)", "block.cut", "blockCut").recheck = "selectionNotEmpty";
        a.add ("Copy (ctrl+C)", "block.copy", "blockCopy");
    }
    if (clipboardNotes > 0)
        a.add ("Paste at playhead (ctrl+V)", "block.paste", "blockPaste");
    if (selectedNotes <= 0)
        return items;
    a.sep();
    a.add ("Duplicate right (ctrl+D)", "block.repeatRight", "blockRepeatRight");
    for (int st : { 1, -1, 12, -12 })
        a.add ("Transpose " + juce::String (st > 0 ? "+" : "") + juce::String (st) + " st", "block.transpose",
               "blockTranspose", st);
    a.sep();
    a.add ("Delete (del)", "block.delete", "blockDelete");
    return items;
}

std::vector<MenuEntry> buildClickOptionsMenu (const ClickSettings& s, const juce::StringArray& wiredOps)
{
    std::vector<MenuEntry> items, countIn, volume;
    Adder a { wiredOps, items }, ca { wiredOps, countIn }, va { wiredOps, volume };
    a.header ("METRONOME");
    const std::pair<const char*, int> ci[] = { { "none", 0 }, { "1 beat", 4 }, { "2 beats", 3 }, { "1 bar", 1 }, { "2 bars", 2 } };
    for (auto& [label, mode] : ci)
        ca.add (label, "click.countIn", "setClickCountIn", pair (label, juce::String (mode)), s.countIn == mode);
    a.submenu ("Count-in before recording", std::move (countIn));
    const std::pair<const char*, double> gl[] = { { "quiet", 0.3 }, { "normal", 0.6 }, { "loud", 1.0 } };
    for (auto& [label, gain] : gl)
        va.add (label, "click.gain", "setClickGain", gain, std::abs (s.gain - gain) < 0.05);
    a.submenu ("Click volume", std::move (volume));
    a.add ("Only while recording", "click.recOnly", "toggleClickRecOnly", {}, s.recOnly);
    a.add ("Emphasise bar downbeats", "click.bars", "toggleClickBars", {}, s.bars);
    return items;
}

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
    for (auto* l : lines)
        out << l << "\r\n";
    return out;
}

} // namespace veskdaw
