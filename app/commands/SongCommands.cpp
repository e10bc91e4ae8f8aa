/*
 * Binds the song's undo, save, open, reveal and quit commands to calls on the window, and answers
 * the menus from the song store. Work on the current song passes through the window; the group
 * itself touches the disk to find a free file name, write the starter template and look up what
 * the menus list. A new song is written to disk first and then loaded like any other file. The
 * bound handlers capture this object, so it must outlive the table's use of them.
 */
#include "SongCommands.h"

#include "PopupMenus.h"

#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

namespace veskdaw
{

namespace
{
juce::File payloadFile (const juce::String& relative)
{
    return veskdawRoot().getChildFile (relative);
}
} // namespace

SongCommands::SongCommands (SongStore& s, Window& w) : store (s), window (w) {}

void SongCommands::bindCommands (CommandTable& c)
{
    c.bind ("edit.undo", [this] { window.undo(); });
    c.bind ("edit.redo", [this] { window.redo(); });
    c.bind ("edit.redo2", [this] { window.redo(); });
    c.bind ("file.save", [this] {
        window.saveNow();
        window.status ("saved " + store.songName);
    });
    c.bind ("file.new", [this] { newSong(); });
    c.bindArg ("file.open", [this] (const juce::var& path) {
        // Only a song of the songs folder, whatever the caller names.
        const juce::File f (path.toString());
        if (isSongFileIn (songsDir(), f))
            window.loadSong (f);
    });
    c.bind ("file.revealSongs", [this] { window.reveal (payloadFile ("songs")); });
    c.bind ("file.revealRoot", [this] { window.reveal (veskdawRoot()); });
    c.bind ("file.quit", [] { juce::JUCEApplicationBase::quit(); });
    c.bind ("agent.revealCrashLog", [this] { window.reveal (payloadFile ("agent/ipc/sidecar_crash.log")); });
    c.bind ("settings.revealCrashLog", [this] { window.reveal (payloadFile ("agent/ipc/app_crash.log")); });
    c.bind ("settings.about", [] {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "VESK DAW", aboutBoxText ("0.3.0"));
    });
}

void SongCommands::newSong()
{
    // The file is written before it is loaded, and each failure returns early with a narration, so
    // the current song stays as it is.
    const auto file = untitledSongFile (songsDir());
    if (file == juce::File())
    {
        window.narrate (2, "no free name for a new song: untitled_1 to untitled_998 are all taken in "
                               + songsDir().getFullPathName());
        return;
    }
    if (! file.replaceWithText (newSongTemplateJson()))
    {
        window.narrate (2, "could not write a new song into " + songsDir().getFullPathName());
        return;
    }
    const bool loaded = window.loadSong (file);
    window.activity ("[ui] new project: " + file.getFileNameWithoutExtension() + " (4 starter voices, agent-ready)");
    // A template that was written but did not load must not be announced as the current song.
    if (loaded)
        window.madeNew();
}

juce::File untitledSongFile (const juce::File& songsFolder)
{
    // With untitled_1 and untitled_3 on disk the result is untitled_2: gaps are filled first. A
    // folder of that name counts as taken too.
    for (int j = 1; j <= 998; ++j)
    {
        const auto f = songsFolder.getChildFile ("untitled_" + juce::String (j) + ".json");
        if (! f.exists())
            return f;
    }
    return {};
}

void SongCommands::fillMenuState (MenuState& st) const
{
    st.currentSongName = store.songName;
    st.songFiles = listSongFiles (songsDir());
    st.canUndo = store.history.canUndo();
    st.canRedo = store.history.canRedo();
    st.numTracks = (int) store.song.tracks.size();
    st.personas = loadPersonas (payloadFile ("agent/personas.json"));
    st.agentCrashLogExists = payloadFile ("agent/ipc/sidecar_crash.log").existsAsFile();
    st.appCrashLogExists = payloadFile ("agent/ipc/app_crash.log").existsAsFile();
    // The other fields are assigned but bindings are appended, so pass a fresh state: filling the
    // same one twice would list each binding twice.
    for (auto& m : store.song.midiMap)
        st.bindings.push_back ({ m.cc, m.track, m.param });
}

} // namespace veskdaw
