/*
 * Maps a song's conversations to files and turns a stored chronicle into steps for the chat. Song
 * names pass through stem() on their way into file names, so a song's pointer file and its
 * chronicles share one prefix. readChronicle() parses a file line by line and joins streamed
 * pieces; preview() and planReplay() work on the resulting entries. planReplay() changes nothing
 * itself but returns what to clear, add and put in the history.
 */
#include "Conversations.h"

#include <song/SongJson.h>
#include <song/SongPaths.h>

namespace veskdaw::convs
{

juce::File chatFolder (const juce::File& payloadRoot)
{
    return payloadRoot.getChildFile ("songs").getChildFile (".chat");
}

static juce::String stem (const juce::String& song) { return safeFileStem (song); }

juce::String readCurrent (const juce::File& folder, const juce::String& song)
{
    // A missing file loads as an empty string, and trim() makes a file of blanks or a lone newline
    // count as empty too.
    const auto t = folder.getChildFile (stem (song) + ".conv").loadFileAsString().trim();
    return t.isEmpty() ? juce::String ("main") : t;
}

bool writeCurrent (const juce::File& folder, const juce::String& song, const juce::String& name)
{
    if (! folder.createDirectory())
        return false;
    const auto target = folder.getChildFile (stem (song) + ".conv");
    // The name is written beside the target and then moved over it, so a failed write leaves the
    // old choice in place.
    juce::TemporaryFile tmp (target);
    if (! tmp.getFile().replaceWithText (name, false, false, nullptr))
        return false;
    return tmp.overwriteTargetFileWithTemporary();
}

juce::File chronicleFile (const juce::File& folder, const juce::String& song, const juce::String& conv)
{
    if (conv == "main")
        return folder.getChildFile (stem (song) + ".jsonl");
    // "~" separates song and conversation, and menuEntries() relies on it. Conversation "cff" of
    // stem "demo" is demo~cff.jsonl.
    return folder.getChildFile (stem (song) + "~" + safeFileStem (conv) + ".jsonl");
}

void joinStreamedPieces (std::vector<Entry>& e)
{
    auto streamy = [] (const juce::String& r) { return r == "agent" || r == "note"; };
    size_t i = 1;
    while (i < e.size())
    {
        auto& a = e[i - 1];
        const auto& b = e[i];
        // Pieces join only when one text begins with the other: "Add", "Add a", "Add a kick"
        // become one entry. Empty texts are left out, since every text starts with an empty one.
        if (streamy (a.role) && streamy (b.role) && a.text.isNotEmpty() && b.text.isNotEmpty()
            && (a.text.startsWith (b.text) || b.text.startsWith (a.text)))
        {
            // The longer text wins; on a tie the later entry does, with its role and time.
            if (b.text.length() >= a.text.length())
                a = b;
            // i stays put after the erase, so the surviving entry is compared with the next one as
            // well.
            e.erase (e.begin() + (long) i);
            continue;
        }
        ++i;
    }
}

std::vector<Entry> readChronicle (const juce::File& file)
{
    std::vector<Entry> out;
    // A chat is the program's own file, but it lies in the payload where a
    // producer or a paste can plant anything: regular files of a sane size only.
    if (! isRegularFile (file) || file.getSize() > maxJsonFileBytes)
        return out;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& raw : lines)
    {
        const auto line = raw.trim();
        if (line.isEmpty())
            continue;
        juce::var v;
        parseJsonText (line, v);
        // A line that gives no object is skipped, and the lines after it are still read.
        auto* obj = v.getDynamicObject();
        if (obj == nullptr)
            continue;
        Entry e { obj->getProperty ("role").toString(), obj->getProperty ("text").toString(),
                  obj->getProperty ("verdict").toString() };
        const auto t = obj->getProperty ("t");
        if (t.isDouble() || t.isInt() || t.isInt64())
        {
            const double seconds = (double) t;
            // Times outside this range stay 0, meaning unknown. 1.5 seconds becomes 1500 ms, and
            // the upper bound keeps the product well inside 64 bits.
            if (seconds > 0.0 && seconds < 1.0e11)
                e.timeMs = (juce::int64) (seconds * 1000.0);
        }
        const auto actions = obj->getProperty ("actions");
        // Clamping from 0 up keeps -1 free to mean that no count was recorded.
        if (actions.isInt() || actions.isInt64() || actions.isDouble())
            e.actions = juce::jlimit (0, 100000, (int) actions);
        if (e.role.isNotEmpty())
            out.push_back (std::move (e));
    }
    joinStreamedPieces (out);
    return out;
}

juce::String preview (const juce::File& chronicle)
{
    for (const auto& e : readChronicle (chronicle))
        if (e.role == "user")
            return e.text.length() > 34 ? e.text.substring (0, 34) + "..." : e.text;
    return "(empty chat)";
}

std::vector<MenuEntry> menuEntries (const juce::File& folder, const juce::String& song)
{
    std::vector<MenuEntry> out;
    // Main is listed even without a file; its preview is then "(empty chat)".
    out.push_back ({ "main", "MAIN  -  " + preview (chronicleFile (folder, song, "main")) });
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, stem (song) + "~*.jsonl"))
    {
        const auto name = f.getFileNameWithoutExtension().fromFirstOccurrenceOf ("~", false, false);
        if (name.isEmpty())
            continue;
        out.push_back ({ name, preview (f) + "   [" + name + "]" });
    }
    return out;
}

juce::String newName (juce::int64 nowMs)
{
    // 255 gives "cff". Two calls within the same millisecond give the same name.
    return "c" + juce::String::toHexString (nowMs).toLowerCase();
}

ReplayPlan planReplay (const std::vector<Entry>& entries, bool replayedBefore, const juce::String& conv)
{
    ReplayPlan p;
    // The history takes every ask, including those older than the 60 messages shown.
    for (const auto& e : entries)
        if (e.role == "user")
            p.userTexts.add (e.text);
    // A run's closing line (its action count) belongs to the ask before it
    // and is no message of its own.
    std::vector<const Entry*> shown;
    for (const auto& e : entries)
        if (e.role != "run")
            shown.push_back (&e);
    const int n = (int) shown.size();
    if (n > 0)
    {
        p.clearChat = true;
        p.adds.push_back ({ 4, juce::String (n) + " earlier messages on this project"
                                   + (n > 60 ? " (replaying the last 60)" : "") + " - the conversation continues" });
        // With 75 messages this is index 15, so 15 to 74 are replayed; with 10 it is index 0.
        const Entry* firstShown = shown[(size_t) juce::jmax (0, n - 60)];
        // An index into p.adds rather than a pointer, because push_back may move the elements.
        int lastAsk = -1;
        bool replaying = false;
        // Walks entries, not shown, so that the run lines are met in their place.
        for (const auto& e : entries)
        {
            replaying = replaying || &e == firstShown;
            if (! replaying)
                continue;
            if (e.role == "run")
            {
                // A run whose ask lies before the replayed part finds lastAsk at -1 and is
                // dropped.
                if (lastAsk >= 0 && e.actions >= 0)
                    p.adds[(size_t) lastAsk].actions = e.actions;
                continue;
            }
            if (e.role == "user")
            {
                lastAsk = (int) p.adds.size();
                p.adds.push_back ({ 0, e.text, e.timeMs });
            }
            else if (e.role == "agent" || e.role == "note")
                p.adds.push_back ({ 1, e.text });
            else if (e.role == "event")
                p.adds.push_back ({ 4, e.text });
            else if (e.role == "verdict")
                p.adds.push_back ({ 4, e.verdict == "accept" ? juce::String ("you ACCEPTED this take")
                                                             : "you REJECTED this take" + (e.text.isNotEmpty() ? ": " + e.text : juce::String()) });
        }
    }
    else if (replayedBefore)
    {
        // Nothing is stored, but an earlier replay may have filled the chat, so it is emptied.
        p.clearChat = true;
        if (conv != "main")
            p.adds.push_back ({ 4, "new conversation - fresh context; the project's other chats are stored and untouched" });
    }
    return p;
}

juce::String switchStatus (const juce::String& name)
{
    return name == "main" ? "back to the main conversation" : "fresh conversation - this project's other chats stay saved";
}

} // namespace veskdaw::convs
