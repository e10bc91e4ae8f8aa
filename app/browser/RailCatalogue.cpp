/*
 * Turns the contents of the payload folder into the flat list of header and item rows a browser
 * rail shows. loadLists reads the disk and makes one set of lists; buildRows then works from that
 * set, the open shelves and the filter text, so toggling a shelf or typing needs no new read. The
 * family of an instrument is not stored but found from keywords in its name whenever rows are
 * built. displayOf, rowColour and dragText work from the shelf and name in a row, so the shelf
 * strings must stay identical across these functions.
 */
#include "browser/RailCatalogue.h"

#include <commands/look/Theme.h>
#include <song/SongJson.h>

#include <cmath>

namespace veskdaw::rail
{
namespace
{
struct Family
{
    const char* name;
    // Must be lower case, since familyName lowers the voice name and then compares case by case.
    // Short words catch longer ones: "arp" is also in "harp", and "clav" in "clave", so the
    // families holding the longer words have to be tested first.
    std::initializer_list<const char*> words;
};

// Tested in this order; the first family with a hit wins.
const Family families[] = {
    { "FX", { "fx_", "reverb", "delay", "filter", "saturate", "widen", "pump", "trim", "brickwall", "compress" } },
    { "MALLETS + BELLS", { "marimba", "kalimba", "steel", "vibra", "log_", "bell", "glock", "harp", "chime" } },
    { "DRUMS", { "kick", "snare", "hat", "clap", "perc", "808", "909", "drum", "shaker", "rim", "cymbal", "tom",
                 "timpani", "clave" } },
    { "BASS", { "bass", "sub", "reese", "wobble" } },
    { "KEYS", { "key", "organ", "rhodes", "clav", "piano", "accordion" } },
    { "BRASS + WINDS", { "brass", "sax", "horn", "trumpet" } },
    { "LEADS", { "lead", "saw", "pluck", "acid", "arp", "flute", "whistle" } },
    { "PADS + VOICES", { "pad", "string", "vox", "choir", "drone" } },
};

// Expects a query that is already trimmed; a stray space would be searched for literally.
bool matches (const juce::String& name, const juce::String& query)
{
    return query.isEmpty() || name.containsIgnoreCase (query);
}

// Direct children only, in the order the file system lists them. A missing folder gives an empty
// list.
juce::StringArray subFolderNames (const juce::File& folder)
{
    juce::StringArray out;
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            out.add (entry.getFile().getFileName());
    return out;
}

void addShelf (std::vector<Item>& rows, const juce::StringArray& list, const juce::String& shelf, juce::Colour colour,
               const juce::StringArray& open, const juce::String& query)
{
    juce::StringArray hits;
    for (const auto& n : list)
        if (matches (n, query))
            hits.add (n);
    // A shelf without a hit gets no header either, so it vanishes while the filter excludes all
    // its names.
    if (hits.isEmpty())
        return;
    // The count is the number of hits, not the length of the list, and is shown for closed shelves
    // too.
    rows.push_back ({ shelf, {}, colour, false, hits.size() });
    if (shelfOpen (open, query, shelf))
        for (const auto& n : hits)
            rows.push_back ({ shelf, n, colour, false, -1 });
}
} // namespace

// Display order, separate from the matching order of `families`. buildRows walks this list, so a
// family missing here would have its voices counted under INSTRUMENTS but never listed. "WORLD +
// MORE" has no keywords and is present for the fallback of familyName.
const juce::StringArray& familyOrder()
{
    static const juce::StringArray order { "DRUMS", "BASS", "KEYS", "LEADS", "PADS + VOICES", "MALLETS + BELLS",
                                           "BRASS + WINDS", "WORLD + MORE", "FX" };
    return order;
}

juce::String familyName (const juce::String& dspName)
{
    const auto lower = dspName.toLowerCase();
    for (const auto& f : families)
        for (auto* w : f.words)
            if (lower.contains (w))
                return f.name;
    return "WORLD + MORE";
}

juce::String crateLabel (double bpm, const juce::String& key)
{
    // "A minor" becomes "Am" and "C major" becomes "C"; the match is case-sensitive, and other
    // spellings pass through unchanged.
    const auto k = key.replace (" minor", "m").replace (" major", "");
    juce::String label;
    // A tempo of zero or below counts as unknown. 123.6 with "A minor" gives "124 - Am", while 0
    // with the same key gives just "Am".
    if (bpm > 0.0)
        label = juce::String ((juce::int64) std::llround (bpm));
    if (k.isNotEmpty())
    {
        if (label.isNotEmpty())
            label << " - ";
        label << k;
    }
    return label;
}

juce::String grooveLabel (const juce::String& prov)
{
    if (prov.startsWith ("extracted-audio:"))
    {
        // "extracted-audio:import_funky_take.wav" becomes "from funky_take". Without ".wav" the
        // whole rest is kept, and the 14-character cut comes after "import_" is removed so the
        // prefix uses up none of it.
        auto t = prov.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (".wav", false, false);
        return "from " + t.replace ("import_", "").substring (0, 14);
    }
    if (prov.contains ("("))
    {
        // Takes the text after the first bracket up to the first colon, comma or closing bracket,
        // whichever comes first.
        auto t = prov.fromFirstOccurrenceOf ("(", false, false)
                     .upToFirstOccurrenceOf (":", false, false)
                     .upToFirstOccurrenceOf (",", false, false)
                     .upToFirstOccurrenceOf (")", false, false)
                     .trim();
        if (t.length() > 18)
        {
            // Cuts at a word end where there is one: "a very long description" is first cut to "a
            // very long descri", then to "a very long". A single long word is simply cut at 18.
            t = t.substring (0, 18);
            if (t.contains (" "))
                t = t.upToLastOccurrenceOf (" ", false, false);
        }
        return t;
    }
    return {};
}

Lists loadLists (const juce::File& root, const std::vector<std::string>& dspNames, const juce::StringArray& pluginNames,
                 const std::function<void (const juce::String&)>& line)
{
    Lists l;
    for (const auto& n : dspNames)
        if (! juce::String (n).startsWith ("fx_") && n != "test_sine" && n != "master_limiter")
            l.instruments.add (n);

    l.kits = subFolderNames (root.getChildFile ("kits"));

    // Keeps the first of each repeated name, so the order of the input survives.
    for (const auto& p : pluginNames)
        if (! l.plugins.contains (p))
            l.plugins.add (p);

    auto crateFiles = root.getChildFile ("songs/crate").findChildFiles (juce::File::findFiles, false, "*.json");
    // Directory listings come in no fixed order; sorting by path keeps the rows the same from run
    // to run.
    std::sort (crateFiles.begin(), crateFiles.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    for (const auto& f : crateFiles)
    {
        const auto stem = f.getFileNameWithoutExtension();
        // Added before the file is read, so a loop whose JSON is unreadable or not an object still
        // appears, just without a label.
        l.crate.add (stem);
        juce::var v;
        juce::String label;
        if (readJsonFile (f, v, nullptr, (juce::int64) 16 << 20) && v.isObject())
        {
            const auto bpm = v.getProperty ("bpm", 0.0);
            const auto key = v.getProperty ("key", juce::String());
            // A var holding text would convert to a number or string quietly, so the types are
            // checked first: a bpm stored as "120" counts as no tempo, and a key that is not text
            // counts as no key.
            label = crateLabel (bpm.isDouble() || bpm.isInt() || bpm.isInt64() ? (double) bpm : 0.0,
                                key.isString() ? key.toString() : juce::String());
        }
        if (label.isNotEmpty())
            l.crateLabels[stem] = label;
        if (line)
            line ("[rail] crate " + stem + " label \"" + label + "\"");
    }

    juce::var grooves;
    if (readJsonFile (root.getChildFile ("library/grooves.json"), grooves, nullptr, (juce::int64) 16 << 20))
        if (auto* obj = grooves.getDynamicObject())
            for (const auto& p : obj->getProperties())
            {
                const auto name = p.name.toString();
                // An entry that is not an object yields the empty default here, so the groove is
                // still listed, without a label.
                const auto prov = p.value.getProperty ("prov", juce::String());
                const auto label = grooveLabel (prov.isString() ? prov.toString() : juce::String());
                l.grooves.add (name);
                if (label.isNotEmpty())
                    l.grooveLabels[name] = label;
                if (line)
                    line ("[rail] groove " + name + " label \"" + label + "\"");
            }
    // Names that differ only in case compare equal and keep their order from the file.
    std::stable_sort (l.grooves.begin(), l.grooves.end(),
                      [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; });
    return l;
}

// An active filter opens every shelf so that hits are not left behind closed headers; the open
// list itself is untouched, and clearing the filter brings the former state back.
bool shelfOpen (const juce::StringArray& openShelves, const juce::String& filterText, const juce::String& shelf)
{
    return filterText.trim().isNotEmpty() || openShelves.contains (shelf);
}

std::vector<Item> buildRows (const Lists& l, const juce::StringArray& open, const juce::String& filterText)
{
    const auto query = filterText.trim();
    std::vector<Item> rows;
    juce::StringArray hits;
    for (const auto& n : l.instruments)
        if (matches (n, query))
            hits.add (n);
    if (! hits.isEmpty())
    {
        // This header has no open test of its own: the family headers below it follow whenever a
        // voice matches, and each family opens separately.
        rows.push_back ({ "INSTRUMENTS", {}, theme::accent, false, hits.size() });
        // each name's family found once, not once per family
        juce::StringArray familyOfHit;
        for (const auto& n : hits)
            familyOfHit.add (familyName (n));
        for (const auto& family : familyOrder())
        {
            juce::StringArray members;
            for (int i = 0; i < hits.size(); ++i)
                if (familyOfHit[i] == family)
                    members.add (hits[i]);
            if (members.isEmpty())
                continue;
            // A family header stores the family name as its shelf, which is the key looked up in
            // the open list. It takes its colour from its first member, which exists because empty
            // families were skipped above.
            rows.push_back ({ family, {}, theme::familyColour (members[0]), true, members.size() });
            if (shelfOpen (open, query, family))
                for (const auto& n : members)
                    rows.push_back ({ "INSTRUMENTS", n, theme::accent, false, -1 });
        }
    }
    addShelf (rows, l.grooves, "GROOVES", theme::agent, open, query);
    addShelf (rows, l.kits, "KITS", theme::good, open, query);
    addShelf (rows, l.plugins, "VST3", theme::warn, open, query);
    addShelf (rows, l.crate, "CRATE", theme::meterHi, open, query);
    return rows;
}

juce::String displayOf (const Lists& l, const Item& item)
{
    // Other shelves have no labels and show the bare name.
    const std::map<juce::String, juce::String>* labels = item.shelf == "CRATE"     ? &l.crateLabels
                                                         : item.shelf == "GROOVES" ? &l.grooveLabels
                                                                                   : nullptr;
    if (labels != nullptr)
    {
        const auto it = labels->find (item.name);
        if (it != labels->end() && it->second.isNotEmpty())
            return item.name + "   " + it->second;
    }
    return item.name;
}

juce::Colour rowColour (const Item& item)
{
    // Instrument rows are built with the plain accent colour, so the family colour is worked out
    // here from the name; headers and other shelves use the stored one.
    return item.shelf == "INSTRUMENTS" && ! item.isHeader() ? theme::familyColour (item.name) : item.colour;
}

juce::String dragText (const Item& item)
{
    return item.shelf + "\n" + item.name;
}

int rowAt (int y, int numRows)
{
    if (y < -16)
        return -1;
    // With a row height of 21, y from -16 to 24 gives row 0 and 25 gives row 1. The division alone
    // would put -16 to 3 in row 0 as well, as it drops the fraction.
    const int i = (y - 4) / kRowHeight; // rounded toward zero
    return i >= 0 && i < numRows ? i : -1;
}

} // namespace veskdaw::rail
