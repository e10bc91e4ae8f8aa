/*
 * Turns notes and audio clips into the block's JSON text and reads such text back. Writing builds
 * one object whose short keys the readers look up again. Reading goes through one gate that checks
 * size, opening characters and JSON form, then takes each entry through helpers that replace
 * missing or mistyped fields with defaults. Clips also have to pass the caller's file check.
 * Nothing here keeps state between calls.
 */
#include "Clipboard.h"

#include <song/SongJson.h>
#include <song/SongLimits.h>

#include <cmath>

namespace veskdaw
{

namespace
{
// A missing key, a string or a non-finite number all give 0, so callers can do arithmetic and
// clamping without checking for NaN. Booleans count as 0 or 1.
double num (const juce::var& o, const char* key)
{
    const auto v = o.getProperty (key, {});
    if (! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
        return 0.0;
    const double d = (double) v;
    return std::isfinite (d) ? d : 0.0;
}

// A value that isn't a string gives an empty one, so a clip whose file is a number is dropped like
// one without a file.
juce::String text (const juce::var& o, const char* key)
{
    const auto v = o.getProperty (key, {});
    return v.isString() ? v.toString() : juce::String();
}

juce::var parsed (const juce::String& text)
{
    // Both cheap tests come before the parser, so long or unrelated text costs no parsing. The
    // prefix has to match exactly: a leading space or another first key gives a void result.
    if (text.length() > maxClipboardChars || ! text.startsWith ("{\"veskdaw_notes\""))
        return {};
    juce::var v;
    if (! parseJsonText (text, v) || ! v.isObject())
        return {};
    return v;
}

std::vector<SongNote> notesOf (const juce::var& root)
{
    std::vector<SongNote> out;
    const auto* list = root.getProperty ("veskdaw_notes", {}).getArray();
    if (list == nullptr)
        return out;
    for (const auto& e : *list)
    {
        // Entries that aren't objects are skipped one by one; the rest of the list still loads.
        if (! e.isObject())
            continue;
        SongNote n;
        n.start = num (e, "s");
        n.len = std::max (num (e, "l"), 0.05);
        const double p = num (e, "p");
        // Clamped while still a double, because casting an out-of-range double to int is
        // undefined. 60.9 gives 60, 200 gives 127 and -3 gives 0.
        n.pitch = (int) juce::jlimit (0.0, 127.0, std::trunc (p));
        n.vel = juce::jlimit (0.0, 1.0, num (e, "v"));
        // The writer leaves out a chance of 1, so a missing key has to mean 1 and not num's usual
        // 0.
        n.chance = e.hasProperty ("c") ? num (e, "c") : 1.0;
        clampToSongLimits (n);
        out.push_back (n);
    }
    return out;
}
} // namespace

juce::String clipboardText (const std::vector<SongNote>& notes, const std::vector<SongAudioClip>& clips)
{
    // Reference counted: the var made from it at the return takes ownership.
    auto* root = new juce::DynamicObject();
    juce::Array<juce::var> ns;
    for (const auto& n : notes)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("s", n.start);
        o->setProperty ("l", n.len);
        o->setProperty ("p", n.pitch);
        o->setProperty ("v", n.vel);
        if (n.chance < 1.0)
            o->setProperty ("c", n.chance);
        ns.add (juce::var (o));
    }
    // Set before the clips, and also when there are no notes, because parsed only accepts text
    // that opens with this key.
    root->setProperty ("veskdaw_notes", ns);
    if (! clips.empty())
    {
        juce::Array<juce::var> cs;
        for (const auto& c : clips)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("file", c.file);
            o->setProperty ("s", c.startBeat);
            o->setProperty ("len", c.lengthBeats);
            o->setProperty ("off", c.offsetSec);
            o->setProperty ("g", c.gainDb);
            o->setProperty ("bpm", c.sourceBpm);
            // From here on, fields at their default are left out; the reader turns a missing key
            // into the same empty string or 0.
            if (c.stretch.isNotEmpty())
                o->setProperty ("st", c.stretch);
            if (c.fadeInBeats > 0.0)
                o->setProperty ("fi", c.fadeInBeats);
            if (c.fadeOutBeats > 0.0)
                o->setProperty ("fo", c.fadeOutBeats);
            if (c.fadeCurve.isNotEmpty())
                o->setProperty ("fc", c.fadeCurve);
            cs.add (juce::var (o));
        }
        root->setProperty ("veskdaw_clips", cs);
    }
    return toJsonText (juce::var (root), false);
}

ClipboardContent readClipboardText (const juce::String& clipText, const ClipFileCheck& fileAllowed)
{
    ClipboardContent out;
    // Asked separately because parsed gives the same void result for oversized and for unrelated
    // text.
    out.refused = clipboardRefusal (clipText);
    const auto root = parsed (clipText);
    if (! root.isObject())
        return out;
    out.notes = notesOf (root);
    if (const auto* list = root.getProperty ("veskdaw_clips", {}).getArray())
        for (const auto& e : *list)
        {
            if (! e.isObject())
                continue;
            SongAudioClip c;
            c.file = text (e, "file");
            // An empty fileAllowed drops every clip; testing it first also avoids calling an empty
            // std::function, which would throw.
            if (c.file.isEmpty() || ! fileAllowed || ! fileAllowed (c.file))
                continue;
            c.startBeat = num (e, "s");
            c.lengthBeats = std::max (num (e, "len"), 0.05);
            c.offsetSec = num (e, "off");
            c.gainDb = num (e, "g");
            c.sourceBpm = num (e, "bpm");
            c.stretch = text (e, "st");
            c.fadeInBeats = num (e, "fi");
            c.fadeOutBeats = num (e, "fo");
            c.fadeCurve = text (e, "fc");
            clampToSongLimits (c);
            out.clips.push_back (c);
        }
    return out;
}

juce::String clipboardRefusal (const juce::String& text)
{
    // The exact opposite of parsed's size test, limited to block text, so long text of another
    // sort gives no message.
    if (text.length() <= maxClipboardChars || ! text.startsWith ("{\"veskdaw_notes\""))
        return {};
    return "not pasted: the clipboard's block is " + juce::String (text.getNumBytesAsUTF8() / 1024)
           + " KB, more than the " + juce::String (maxClipboardChars / 1024) + " KB a paste reads";
}

// Clips in the text are ignored, so no file check is needed.
std::vector<SongNote> notesFromClipText (const juce::String& clipText)
{
    const auto root = parsed (clipText);
    return root.isObject() ? notesOf (root) : std::vector<SongNote>();
}

bool sameContent (const ClipboardContent& a, const BlockClipboard& b)
{
    // Equal sizes let one index walk both lists. Items are compared by position, so the same notes
    // in another order count as different.
    if (a.notes.size() != b.notes.size() || a.clips.size() != b.clips.size())
        return false;
    for (size_t i = 0; i < a.notes.size(); ++i)
    {
        const auto &x = a.notes[i], &y = b.notes[i];
        if (std::abs (x.start - y.start) > 1e-9 || std::abs (x.len - y.len) > 1e-9 || std::abs (x.vel - y.vel) > 1e-9
            || x.pitch != y.pitch)
            return false;
    }
    for (size_t i = 0; i < a.clips.size(); ++i)
    {
        const auto &x = a.clips[i], &y = b.clips[i];
        if (x.file != y.file || std::abs (x.startBeat - y.startBeat) > 1e-9
            || std::abs (x.lengthBeats - y.lengthBeats) > 1e-9 || std::abs (x.offsetSec - y.offsetSec) > 1e-9)
            return false;
    }
    return true;
}

} // namespace veskdaw
