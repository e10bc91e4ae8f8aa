/*
 * Keeps loops as song files in one folder, each with an optional wav of the same base name beside
 * it. A keep reads the loop, names the file, writes its text and only then brings the render
 * along; listing and deleting work from the folder alone. The json is what makes a loop kept:
 * trouble with the wav undoes neither a keep nor a delete.
 */
#include "LoopCrate.h"

#include "LoopPlacement.h"

#include <song/AtomicFile.h>
#include <song/SongFile.h>
#include <song/SongJson.h>

#include <algorithm>

namespace veskdaw::loops
{

juce::File crateFolder (const juce::File& payloadRoot)
{
    return payloadRoot.getChildFile ("songs").getChildFile ("crate");
}

juce::String crateSlug (const juce::String& prompt)
{
    juce::String kept;
    for (auto c : prompt.toLowerCase())
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')
            kept += juce::String::charToString (c);
    // "Dark Techno, 130!" becomes "dark_techno_130". The cut comes after the trim, so a long
    // prompt may leave an underscore at the end.
    auto slug = kept.trim().replaceCharacter (' ', '_').substring (0, 24);
    return slug.isEmpty() ? juce::String ("loop") : slug;
}

// The time stops at the minute, so the same prompt and card kept twice within one minute share a
// name, and the second file replaces the first.
juce::String crateFileName (const juce::String& prompt, const juce::Time& at, int cardNumber)
{
    return crateSlug (prompt) + "-" + at.formatted ("%m%d-%H%M") + "-" + juce::String (cardNumber) + ".json";
}

juce::String crateFileText (const Song& loop, const juce::String& prompt, const juce::Time& keptAt,
                            const juce::String& fromSong)
{
    auto v = songToVar (loop);
    if (auto* o = v.getDynamicObject())
    {
        // A loop kept from the crate again gets new provenance, still last.
        o->removeProperty ("_crate");
        // The var made from it below shares ownership by reference count, so nothing here deletes
        // it.
        auto* c = new juce::DynamicObject();
        c->setProperty ("prompt", prompt);
        c->setProperty ("keptAt", keptAt.toISO8601 (true));
        c->setProperty ("fromSong", fromSong);
        o->setProperty ("_crate", juce::var (c));
    }
    return toJsonText (v, true);
}

KeepResult keep (const KeepRequest& r)
{
    KeepResult out;
    Song loop;
    if (! readLoopSong (r.loopFile, loop))
        return out;
    if (! r.crate.isDirectory() && ! r.crate.createDirectory())
    {
        out.error = "cannot make the crate folder " + r.crate.getFullPathName();
        return out;
    }
    const auto file = r.crate.getChildFile (crateFileName (r.prompt, r.at, r.cardNumber));
    if (! writeTextAtomically (file, crateFileText (loop, r.prompt, r.at, r.fromSong), &out.error))
        return out;
    // The crate file is already written here, so a failed copy still returns kept as true.
    const auto render = r.loopFile.withFileExtension ("wav");
    const auto keptRender = file.withFileExtension ("wav");
    if (render.existsAsFile())
        copyFileAtomically (render, keptRender, &out.error);
    else
        keptRender.deleteFile(); // a render of the loop this file replaced
    out.kept = true;
    out.file = file;
    return out;
}

juce::Array<juce::File> listCrate (const juce::File& crate)
{
    auto files = crate.findChildFiles (juce::File::findFiles, false, "*.json");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
    return files;
}

bool deleteFromCrate (const juce::File& crate, const juce::File& file)
{
    // Only a json file directly in this folder is accepted. It goes first, so if it cannot be
    // deleted its wav stays too.
    if (file.getParentDirectory() != crate || ! file.hasFileExtension ("json") || ! file.existsAsFile())
        return false;
    if (! file.deleteFile())
        return false;
    file.withFileExtension ("wav").deleteFile();
    return true;
}

} // namespace veskdaw::loops
