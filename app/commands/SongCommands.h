#pragma once
// The song's file and history commands as one group: undo and redo, save,
// a new song from the starter template, opening a song of the songs folder,
// revealing the songs, the payload root and the crash logs, the about box
// and quitting. The group reads the song store, fills the menus' song part
// and tells the window the rest (saving, loading, opening a folder for the
// user) through a small interface the window implements.

#include "CommandTable.h"
#include "MenuModel.h"

#include <song/SongStore.h>

namespace veskdaw
{

// The new song's file: "untitled_" + j + ".json" in `songsFolder` for the
// smallest j from 1 that is free; none (an empty File) when every name up to
// untitled_998 is taken, so that no song is ever written over.
juce::File untitledSongFile (const juce::File& songsFolder);

class SongCommands
{
public:
    // What the song commands need of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual bool saveNow() = 0;
        // Undo and redo of the song (refused while a take waits).
        virtual bool undo() = 0;
        virtual bool redo() = 0;
        virtual bool loadSong (const juce::File&) = 0;
        // A file or folder opened for the user.
        virtual void reveal (const juce::File&) = 0;
        virtual void narrate (int level, const juce::String&) = 0;
        virtual void status (const juce::String&) = 0;
        virtual void activity (const juce::String&) = 0; // a narration line
        // A new song was made current (the window may ask for its first take).
        virtual void madeNew() = 0;
    };

    SongCommands (SongStore&, Window&);

    void bindCommands (CommandTable&);

    // A new song from the starter template, made current.
    void newSong();

    // The menus' song part: its name, the songs to open, undo and redo, the
    // tracks, the personas, the crash logs and the learned bindings.
    void fillMenuState (MenuState&) const;

private:
    SongStore& store;
    Window& window;
};

} // namespace veskdaw
