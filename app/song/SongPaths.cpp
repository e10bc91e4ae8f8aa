/*
 * Maps song names to files in the songs folder and handles the files kept for a song: takes,
 * journal copies and damaged songs put aside. sanitiseSongName reduces any text to a small set of
 * characters, while safeFileStem alters only names that cannot serve as a file name. Journal
 * copies carry their time in the name: writeJournalCopy builds it, journalCopiesOf reads it back,
 * and pruneJournal relies on the resulting order. An empty File stands for "no file".
 */
#include "song/SongPaths.h"
#include "song/AtomicFile.h"

#include <algorithm>
#include <unistd.h>

namespace veskdaw
{

// Other characters are dropped, not replaced: "My Song! 2" becomes "mysong2". The result can be
// empty, so callers have to test for that.
juce::String sanitiseSongName (const juce::String& userText)
{
    return userText.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_-");
}

// "My Song" is kept as it is, "a/b" becomes "ab", and "..", of which cleaning leaves nothing,
// becomes "song". Different names can therefore share one stem.
juce::String safeFileStem (const juce::String& name)
{
    bool safe = name.isNotEmpty() && name != "." && name != ".."
                && ! name.containsAnyOf ("/\\");
    for (auto p = name.getCharPointer(); safe && ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            safe = false;
    if (safe)
        return name;
    const auto clean = sanitiseSongName (name);
    return clean.isNotEmpty() ? clean : juce::String ("song");
}

// envSong wins over the last song, which wins over the demo. When the file named by envSong does
// not exist, the choice falls to v1_test.json and not back to the last song.
juce::File startingSongFile (const juce::File& songs, const std::optional<juce::String>& envSong,
                             const juce::String& lastSong, bool snapshotMode)
{
    auto candidate = songs.getChildFile ("demo_track.json");
    if (! snapshotMode && lastSong.isNotEmpty())
    {
        const auto last = songs.getChildFile (safeFileStem (lastSong) + ".json");
        if (last.existsAsFile())
            candidate = last;
    }
    if (envSong.has_value())
        candidate = songs.getChildFile (safeFileStem (*envSong) + ".json");
    if (candidate.existsAsFile())
        return candidate;
    const auto fallback = songs.getChildFile ("v1_test.json");
    return fallback.existsAsFile() ? fallback : juce::File();
}

juce::File songFileForName (const juce::File& songs, const juce::String& userText)
{
    const auto name = sanitiseSongName (userText);
    if (name.isEmpty())
        return {};
    return songs.getChildFile (name + ".json");
}

// Only files directly in the folder count, not those in subfolders. Whether the file exists is not
// asked.
bool isSongFileIn (const juce::File& songs, const juce::File& file)
{
    return file != juce::File() && file.getParentDirectory() == songs;
}

juce::File freshSongFile (const juce::File& songs, const juce::String& proposedName)
{
    auto name = sanitiseSongName (proposedName);
    if (name.isEmpty())
        name = "imported";

    auto candidate = songs.getChildFile (name + ".json");
    // With mix.json taken this tries mix_2.json, then mix_3.json. exists() also counts a folder of
    // that name as taken.
    for (int n = 2; candidate.exists() && n <= 9999; ++n)
        candidate = songs.getChildFile (name + "_" + juce::String (n) + ".json");
    while (candidate.exists()) // thousands of imports of one name: fall back on the clock
        candidate = songs.getChildFile (name + "_" + juce::String (juce::Time::currentTimeMillis())
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt (4096))
                                        + ".json");
    return candidate;
}

juce::StringArray listSongNames (const juce::File& songs)
{
    juce::StringArray names;
    for (const auto& f : songs.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.json"))
    {
        const auto fileName = f.getFileName();
        // endsWith minds the case even where the wildcard does not. The "_prop_" test keeps out
        // the files named by takeFileFor.
        if (! fileName.endsWith (".json") || fileName.startsWith ("_prop_")
            || fileName.endsWith (".report.json") || fileName.endsWith (".refs.json"))
            continue;
        names.add (f.getFileNameWithoutExtension());
    }
    return names;
}

// `ext` must bring its own dot.
juce::File takeFileFor (const juce::File& songs, const juce::String& songName, const juce::String& ext)
{
    return songs.getChildFile ("_prop_" + safeFileStem (songName) + ext);
}

namespace
{
    // The time of a journal copy of the song, or -1 when the file is not one.
    juce::int64 copyTime (const juce::String& fileName, const juce::String& stem)
    {
        const auto prefix = stem + "-";
        if (! fileName.startsWith (prefix) || ! fileName.endsWith (".json"))
            return -1;
        // For the stem "mix", "mix-1700000000000.json" gives 1700000000000, while
        // "mix-2-1700000000000.json" leaves "2-1700000000000" and is refused as a copy of another
        // song. Up to 18 digits fit into an int64 without overflow.
        const auto digits = fileName.substring (prefix.length(), fileName.length() - 5);
        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
            return -1;
        return digits.getLargeIntValue();
    }
}

juce::Array<juce::File> journalCopiesOf (const juce::File& journal, const juce::String& songName)
{
    const auto stem = safeFileStem (songName);
    std::vector<std::pair<juce::int64, juce::File>> copies;
    for (const auto& f : journal.findChildFiles (juce::File::findFiles, false, "*.json"))
    {
        const auto t = copyTime (f.getFileName(), stem);
        if (t >= 0)
            copies.emplace_back (t, f);
    }
    // By time, then by name: the same order as sorting the names while the
    // times have equally many digits, and still right when they do not.
    std::sort (copies.begin(), copies.end(), [] (const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.getFileName() < b.second.getFileName();
    });
    juce::Array<juce::File> out;
    for (auto& c : copies)
        out.add (c.second);
    return out;
}

// epochMs must not be negative or longer than 18 digits, or journalCopiesOf will not find the copy
// again.
juce::File writeJournalCopy (const juce::File& journal, const juce::String& songName,
                             const void* data, size_t size, juce::int64 epochMs)
{
    const auto copy = journal.getChildFile (safeFileStem (songName) + "-" + juce::String (epochMs) + ".json");
    return writeFileAtomically (copy, data, size) ? copy : juce::File();
}

int pruneJournal (const juce::File& journal, const juce::String& songName, int keep)
{
    const auto copies = journalCopiesOf (journal, songName);
    int removed = 0;
    // The copies come oldest first: with 7 of them and keep = 5, indexes 0 and 1 are deleted. With
    // fewer copies than `keep` the bound is negative and nothing goes; a negative `keep` counts as
    // 0.
    for (int i = 0; i < copies.size() - std::max (0, keep); ++i)
        if (copies.getReference (i).deleteFile())
            ++removed;
    return removed;
}

juce::File keepDamagedAside (const juce::File& file, juce::int64 epochMs)
{
    if (! file.existsAsFile())
        return {};
    // This name does not end in ".json", so listSongNames leaves the file out.
    const auto base = file.getFileName() + ".damaged-" + juce::String (epochMs);
    auto aside = file.getSiblingFile (base);
    for (int n = 2; aside.exists(); ++n)
        aside = file.getSiblingFile (base + "-" + juce::String (n));
    // A hard link keeps the damaged bytes under the new name while the song
    // file stays in place until the recovered copy is renamed over it, so
    // there is no moment without a song file. Without hard links: a copy.
    if (::link (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
        return aside;
    return copyFileAtomically (file, aside) ? aside : juce::File();
}

} // namespace veskdaw
