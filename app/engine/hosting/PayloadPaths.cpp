/*
 * Decides whether a path text from a song may be used, and supplies the folders it is judged
 * against. The text is first turned into a file, then that file and the allowed folders are
 * resolved and compared component by component. The media folder list is the one piece of shared
 * state: it sits behind a mutex and is loaded from the preferences at the first request unless it
 * was set before. The allowed list is rebuilt for each check, so a new media list applies from the
 * next check on.
 */
#include "PayloadPaths.h"

#include <song/PayloadRoot.h>
#include <song/SongJson.h>

#include <filesystem>
#include <mutex>

namespace veskdaw
{
namespace
{
std::mutex mediaLock;
juce::Array<juce::File> mediaFolders;
// A separate flag, because an empty list is a valid setting: testing mediaFolders for emptiness
// would reload the preferences after the list was set to nothing.
bool mediaFoldersSet = false;

std::filesystem::path canonicalOf (const juce::File& f)
{
    std::error_code ec;
    // weakly_canonical resolves the part that exists and normalises the rest, so a file not yet
    // created can be judged; the error_code overload reports failure without throwing.
    auto p = std::filesystem::weakly_canonical (std::filesystem::path (f.getFullPathName().toStdString()), ec);
    if (ec)
        return std::filesystem::path (f.getFullPathName().toStdString()).lexically_normal();
    return p;
}

bool isStrictlyInside (const std::filesystem::path& child, const std::filesystem::path& folder)
{
    auto c = child.begin(), f = folder.begin();
    for (; f != folder.end(); ++f, ++c)
    {
        if (f->empty())
            continue; // trailing separator
        if (c == child.end() || *c != *f)
            return false;
    }
    for (; c != child.end(); ++c)
        if (! c->empty())
            return true;
    return false;
}
} // namespace

juce::Array<juce::File> standardPluginFolders()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { home.getChildFile (".vst3"), juce::File ("/usr/lib/vst3"), juce::File ("/usr/local/lib/vst3"),
             home.getChildFile (".clap"), juce::File ("/usr/lib/clap"), juce::File ("/usr/local/lib/clap") };
}

void setUserMediaFolders (const juce::Array<juce::File>& folders)
{
    std::lock_guard<std::mutex> l (mediaLock);
    mediaFolders = folders;
    mediaFoldersSet = true;
}

juce::Array<juce::File> userMediaFolders()
{
    // The lock is held during the preference read, so a list set meanwhile cannot be overwritten
    // by a load that finishes later. The mutex is not recursive: mediaFoldersFromPreferences must
    // not call back into this function or the setter.
    std::lock_guard<std::mutex> l (mediaLock);
    if (! mediaFoldersSet)
    {
        mediaFolders = mediaFoldersFromPreferences();
        mediaFoldersSet = true;
    }
    return mediaFolders;
}

juce::File uiPreferencesFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("veskdaw")
        .getChildFile ("ui.json");
}

juce::Array<juce::File> mediaFoldersFromPreferences()
{
    const auto musicFolder = juce::Array<juce::File> { juce::File::getSpecialLocation (juce::File::userMusicDirectory) };
    const auto file = uiPreferencesFile();
    juce::var prefs;
    if (! file.exists() || ! readJsonFile (file, prefs))
        return musicFolder;
    const auto list = prefs.getProperty ("mediaFolders", juce::var());
    if (! list.isArray())
        return musicFolder;

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::Array<juce::File> folders;
    for (auto& item : *list.getArray())
    {
        // An entry that is not a string becomes an empty text, which matches neither branch and is
        // dropped. "~/Samples" loses two characters, since "/Samples" would count as absolute and
        // ignore the home folder.
        const auto text = item.isString() ? item.toString().trim() : juce::String();
        if (text.startsWith ("~/"))
            folders.addIfNotAlreadyThere (home.getChildFile (text.substring (2)));
        else if (juce::File::isAbsolutePath (text))
            folders.addIfNotAlreadyThere (juce::File (text));
    }
    // May be empty: a list without usable entries does not bring the music folder back.
    return folders;
}

juce::Array<juce::File> allowedSongFolders()
{
    juce::Array<juce::File> all;
    all.add (veskdawRoot());
    all.addArray (userMediaFolders());
    all.addArray (standardPluginFolders());
    return all;
}

juce::File songPathToFile (const juce::String& text, const juce::File& base)
{
    if (juce::File::isAbsolutePath (text))
        return juce::File (text);
    const auto from = base == juce::File() ? veskdawRoot() : base;
    return from.getChildFile (text);
}

bool isInsideFolders (const juce::File& file, const juce::Array<juce::File>& folders)
{
    if (file == juce::File())
        return false;
    const auto target = canonicalOf (file);
    for (auto& folder : folders)
        if (folder != juce::File() && isStrictlyInside (target, canonicalOf (folder)))
            return true;
    return false;
}

juce::File resolveSongPath (const juce::String& text, const juce::File& base)
{
    const auto check = checkSongPath (text, base);
    return check.status == SongPathCheck::ok ? check.file : juce::File();
}

SongPathCheck checkSongPath (const juce::String& text, const juce::File& base)
{
    SongPathCheck r;
    // Blank text leaves early with the default status; as a child path, an empty text would name
    // the base folder itself.
    if (text.trim().isEmpty())
        return r;
    r.file = songPathToFile (text, base);
    r.status = isInsideFolders (r.file, allowedSongFolders()) ? SongPathCheck::ok : SongPathCheck::refused;
    return r;
}

juce::String mediaFileProblem (const juce::File& file)
{
    // Existence and folder are tested before the regular-file test so that each gets its own
    // message.
    if (file == juce::File() || ! file.exists())
        return "not found";
    if (file.isDirectory())
        return "a folder, not a file";
    if (! isRegularFile (file))
        return "not a regular file (a FIFO, socket or device)";
    if (file.getSize() == 0)
        return "empty";
    return {};
}

} // namespace veskdaw
