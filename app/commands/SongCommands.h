#pragma once
// The song's file and history commands as one group: undo and redo, save,
// a new song from the starter template, opening a song of the songs folder,
// revealing the songs, the payload root and the crash logs, the about box
// and quitting. The group reads the song store, fills the menus' song part
// and tells the window the rest (saving, loading, opening a folder for the
// user) through its host.

#include "CommandTable.h"
#include "MenuModel.h"

#include <song/SongStore.h>

#include <functional>

namespace veskdaw
{

// The new song's file: "untitled_" + j + ".json" in `songsFolder` for the
// smallest j from 1 that is free; none (an empty File) when every name up to
// untitled_998 is taken, so that no song is ever written over.
juce::File untitledSongFile (const juce::File& songsFolder);

class SongCommands
{
public:
    struct Host
    {
        std::function<bool()> saveNow;
        // Undo and redo of the song (refused while a take waits).
        std::function<bool()> undo, redo;
        std::function<bool (const juce::File&)> loadSong;
        // A file or folder opened for the user.
        std::function<void (const juce::File&)> reveal;
        std::function<void (int level, const juce::String&)> narrate;
        std::function<void (const juce::String&)> status;
        std::function<void (const juce::String&)> activity; // a narration line
        // A new song was made current (the window may ask for its first take).
        std::function<void()> madeNew;
    };

    SongCommands (SongStore&, Host);

    void bindCommands (CommandTable&);

    // A new song from the starter template, made current.
    void newSong();

    // The menus' song part: its name, the songs to open, undo and redo, the
    // tracks, the personas, the crash logs and the learned bindings.
    void fillMenuState (MenuState&) const;

private:
    SongStore& store;
    Host host;
};

} // namespace veskdaw
