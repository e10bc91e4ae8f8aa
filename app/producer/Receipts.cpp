/*
 * Turns parsed receipt objects into rail cards and builds hand-edit receipts in the same shape.
 * ReceiptReader::poll passes each parsed line to routeReceipt, which filters by origin and song,
 * then emits song-level cards ahead of track cards. handReceiptLine marks its receipts with the
 * origin that routeReceipt drops, so hand edits written by appendHandReceipt give no cards when
 * read back.
 */
#include "Receipts.h"

#include "song/SongJson.h"

#include <cmath>
#include <cstdio>

namespace veskdaw
{

std::vector<RailCard> routeReceipt (const juce::var& r, const juce::String& currentSong)
{
    std::vector<RailCard> cards;
    if (! r.isObject())
        return cards;
    if (r.getProperty ("origin", {}).toString() == "hand")
        return cards;
    // A receipt without a song reads as the empty name, so it passes only while currentSong is
    // empty too.
    if (r.getProperty ("song", juce::String()).toString() != currentSong)
        return cards;
    const auto& fieldsVar = r.getProperty ("fields", {});
    if (! fieldsVar.isArray())
        return cards;
    const auto tool = r.getProperty ("tool", juce::String()).toString();
    const auto summary = r.getProperty ("summary", juce::String()).toString();
    const auto& wild = r.getProperty ("track_wild", {});
    const bool wildEmpty = ! (wild.isArray() && wild.size() > 0);

    juce::StringArray fields;
    for (const auto& f : *fieldsVar.getArray())
        fields.add (f.toString());

    auto add = [&] (CardKind k, const juce::String& target, bool songLevel)
    { cards.push_back ({ k, tool, target, summary, songLevel }); };

    bool buses = false, master = false, automation = false;
    for (const auto& f : fields)
    {
        buses = buses || f == "buses";
        master = master || f == "master" || f == "masterGainDb" || f.startsWith ("meta:master");
        automation = automation || f == "automation" || f == "meta:automation";
    }
    if (buses)
        add (CardKind::Buses, "buses", true);
    // Song-wide automation gets a card only when neither master nor buses changed: the fields
    // buses and automation give just a Buses card.
    if (master)
        add (CardKind::Master, "master", true);
    else if (automation && ! buses)
        add (CardKind::Motion, "master", true);

    // One card per track and kind, in first-seen order: track:Bass:gainDb and track:Bass:pan
    // together give a single Mix card.
    std::vector<std::pair<juce::String, CardKind>> seen;
    for (const auto& f : fields)
    {
        if (! f.startsWith ("track:"))
            continue;
        // The name runs to the next colon, or to the end without one: track:Bass:fx and track:Bass
        // both give Bass.
        auto rest = f.substring (6);
        auto name = rest.upToFirstOccurrenceOf (":", false, false);
        if (name.isEmpty())
            continue;
        // The suffix decides before the tool does, so slots are skipped even for add_track. Other
        // fields become Sound for add_track or use_preset, else Mix, but only if track_wild is
        // missing or empty.
        CardKind kind;
        if (f.endsWith (":fx"))
            kind = CardKind::Devices;
        else if (f.endsWith (":source"))
            kind = CardKind::Sound;
        else if (f.endsWith (":sends"))
            kind = CardKind::Sends;
        else if (f.endsWith (":automation"))
            kind = CardKind::Motion;
        else if (f.endsWith (":gainDb") || f.endsWith (":pan"))
            kind = CardKind::Mix;
        else if (f.endsWith (":slots"))
            continue;
        else if (tool == "add_track" || tool == "use_preset")
            kind = CardKind::Sound;
        else if (wildEmpty)
            kind = CardKind::Mix;
        else
            continue;
        std::pair<juce::String, CardKind> key { name, kind };
        if (std::find (seen.begin(), seen.end(), key) == seen.end())
            seen.push_back (key);
    }
    for (const auto& [name, kind] : seen)
        add (kind, name, false);
    return cards;
}

std::vector<RailCard> ReceiptReader::poll (const juce::String& currentSong)
{
    std::vector<RailCard> cards;
    for (const auto& line : tail.poll())
    {
        juce::var v;
        if (! parseJsonText (line.data(), line.size(), v))
            continue;
        auto c = routeReceipt (v, currentSong);
        cards.insert (cards.end(), c.begin(), c.end());
    }
    return cards;
}

juce::String handReceiptLine (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary,
                              const juce::String& song, juce::int64 nowMs)
{
    auto* o = new juce::DynamicObject();
    // Rounds to hundredths of a second: 1234567 ms becomes 123457, stored as 1234.57.
    const double centis = std::round ((double) nowMs / 10.0);
    o->setProperty ("ts", centis / 100.0);
    o->setProperty ("song", song);
    o->setProperty ("tool", tool);
    juce::Array<juce::var> fields;
    for (const auto& t : tracks)
        fields.add ("track:" + t + ":notes");
    o->setProperty ("fields", fields);
    o->setProperty ("track_wild", juce::Array<juce::var>());
    o->setProperty ("summary", summary);
    o->setProperty ("origin", "hand");
    return toJsonText (juce::var (o), false);
}

bool appendHandReceipt (const juce::File& receiptsFile, const juce::String& line)
{
    // Binary mode keeps the line feed from becoming CR LF on Windows.
    FILE* f = std::fopen (receiptsFile.getFullPathName().toRawUTF8(), "ab");
    if (f == nullptr)
        return false;
    auto utf8 = line.toStdString() + "\n";
    const bool ok = std::fwrite (utf8.data(), 1, utf8.size(), f) == utf8.size();
    // fclose stands first so that the file is closed even after a short write; it also flushes, so
    // its result counts.
    return std::fclose (f) == 0 && ok;
}

} // namespace veskdaw
