#pragma once
// Where files named by a song may live.
//
// A song file names audio clips, kits, capture files, Faust sources, amp
// models and plug-in binaries by path. A song can come from anywhere (the
// producer writes them, users share them), so nothing it names is opened or
// run unless the path, with every symbolic link followed, lies inside one of
// the allowed folders: the payload root, the media folders the user chose,
// and the standard plug-in folders. Every reader of such a path goes through
// resolveSongPath.

#include <juce_core/juce_core.h>

namespace veskdaw
{

// The standard plug-in folders of this platform (VST3 and CLAP): the user's
// and the system's, whether or not they exist.
juce::Array<juce::File> standardPluginFolders();

// Media folders the user chose (for example a sample library elsewhere on the
// disk). Until set, the list is the preference's (mediaFoldersFromPreferences,
// read once). setUserMediaFolders replaces the list.
void setUserMediaFolders (const juce::Array<juce::File>& folders);
juce::Array<juce::File> userMediaFolders();

// The program's preference file: ~/.config/veskdaw/ui.json.
juce::File uiPreferencesFile();

// The media folders of the preferences: "mediaFolders" in ui.json, a list of
// absolute paths ("~/" is the home folder); the user's music folder when the
// file or the key is absent or the file cannot be read. The file is read
// through the song reader's JSON parser.
juce::Array<juce::File> mediaFoldersFromPreferences();

// The payload root, the user's media folders and the standard plug-in folders.
juce::Array<juce::File> allowedSongFolders();

// The file a path text names: an absolute path as it is, anything else a
// child of `base` (the payload root when `base` is empty). No check.
juce::File songPathToFile (const juce::String& text, const juce::File& base = {});

// True when `file`, with "." and ".." removed and every symbolic link of its
// existing part followed, lies strictly inside one of `folders` (resolved the
// same way). A file that does not exist yet is judged by where it would be.
bool isInsideFolders (const juce::File& file, const juce::Array<juce::File>& folders);

// The one rule for paths that come from a song: the file the text names
// (songPathToFile), or an empty File when it lies outside allowedSongFolders()
// or the text is empty.
juce::File resolveSongPath (const juce::String& text, const juce::File& base = {});

// resolveSongPath with the reason when it gives no file.
struct SongPathCheck
{
    enum Status { ok, empty, refused };
    Status status = empty;
    juce::File file; // the file the text names (also when refused)
};
SongPathCheck checkSongPath (const juce::String& text, const juce::File& base = {});

// Why `file` cannot be opened as a media file (audio, capture, kit), or an
// empty text when it can: "not found", "a folder, not a file", "not a regular
// file (a FIFO, socket or device)", "empty". Only regular files are opened:
// opening a FIFO blocks, and a device never ends.
juce::String mediaFileProblem (const juce::File& file);

} // namespace veskdaw
