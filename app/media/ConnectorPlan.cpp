/*
 * Turns the id of a connector tile into an action, and an action's words into a ConnectorRequest:
 * an argv list, a label and the file the run should leave behind. connectorAction picks the tool
 * and its mode word; importRequest and exportRequest put paths around them. The master export goes
 * in two steps: masterExportSource settles which song file is rendered, then masterExportRequest
 * takes that name and file and picks the program. No process starts here, and the one write to
 * disk is the muted copy of a song.
 */
#include "ConnectorPlan.h"

#include <song/AtomicFile.h>
#include <song/Song.h>
#include <song/SongJson.h>
#include <song/SongPaths.h>

namespace veskdaw
{

juce::String flpNotRead()
{
    return "FL Studio projects are not read: the format is closed - export MIDI or a DAWproject from FL Studio";
}

ConnectorAction connectorAction (const juce::String& id)
{
    // An id that no branch matches returns this default, whose kind is none.
    ConnectorAction a;
    auto chooser = [&a] (const char* title, const char* patterns, const char* tool) {
        a.kind = ConnectorAction::Kind::chooseImport;
        a.title = title;
        a.patterns = patterns;
        a.tool = tool;
    };
    // The two bridge tools work in both directions, so their exports carry the mode word "export",
    // while importRequest adds "import" for them. The other exporters pass an empty mode, which
    // exportRequest leaves out of the argv.
    auto exporter = [&a] (const char* tool, const char* extension, const char* mode) {
        a.kind = ConnectorAction::Kind::exportVia;
        a.tool = tool;
        a.extension = extension;
        a.mode = mode;
    };
    if (id == "in_als")
        chooser ("Import Ableton Live set", "*.als", "als_import.py");
    else if (id == "in_dawproject")
        chooser ("Import DAWproject", "*.dawproject", "dawproject_import.py");
    else if (id == "in_rpp")
        chooser ("Import REAPER project", "*.rpp;*.RPP", "reaper_bridge.py");
    else if (id == "in_midi")
        chooser ("Import MIDI file", "*.mid;*.midi", "midi_bridge.py");
    else if (id == "in_audio")
        chooser ("Import any song as editable stems", "*.mp3;*.wav;*.flac;*.m4a", "stems_import.py");
    else if (id == "in_rekordbox")
        chooser ("Import Rekordbox collection", "*.xml", "rekordbox_import.py");
    else if (id == "in_flp")
    {
        a.kind = ConnectorAction::Kind::status;
        a.text = flpNotRead();
    }
    else if (id == "out_master")
        a.kind = ConnectorAction::Kind::exportMaster;
    else if (id == "out_als")
        exporter ("als_export.py", ".als", "");
    else if (id == "out_dawproject")
        exporter ("dawproject_export.py", ".dawproject", "");
    else if (id == "out_rpp")
        exporter ("reaper_bridge.py", ".rpp", "export");
    else if (id == "out_midi")
        exporter ("midi_bridge.py", ".mid", "export");
    return a;
}

ConnectorRequest importRequest (const ConnectorPaths& paths, const juce::File& file, const juce::String& tool,
                                const juce::File& song, bool earInstruments, bool merge)
{
    ConnectorRequest r;
    if (tool == "rekordbox_import.py")
    {
        // the collection becomes a DJ set plan, not a song
        r.label = "rekordbox: " + file.getFileName();
        // The early return leaves expectedSong empty and merge false, whatever the caller passed
        // in song and merge.
        r.argv = connectorArgv (paths.python, paths.tools, tool, {}, { file.getFullPathName() });
        return r;
    }
    r.label = tool == "midi_bridge.py" ? "midi: " + file.getFileName() : connectorImportLabel (tool, file);
    juce::StringArray mode, positional { file.getFullPathName(), song.getFullPathName() };
    if (tool == "midi_bridge.py" || tool == "reaper_bridge.py")
        mode.add ("import");
    if (tool == "stems_import.py")
    {
        // The second positional becomes a bare name: for songs/tune.json the tool receives "tune".
        // expectedSong below still holds the full file, so the result is looked for there.
        positional.set (1, song.getFileNameWithoutExtension());
        if (earInstruments)
            mode.addArray ({ "--instruments", "ear" });
    }
    r.argv = connectorArgv (paths.python, paths.tools, tool, mode, positional);
    r.expectedSong = song;
    r.merge = merge;
    return r;
}

ConnectorRequest exportRequest (const ConnectorPaths& paths, const juce::String& songName, const juce::File& songFile,
                                const juce::String& tool, const juce::String& extension, const juce::String& mode)
{
    ConnectorRequest r;
    // The output path is fixed before the argv is built, because the tool is told to write exactly
    // the file the request expects.
    r.expectedOutput = paths.songs.getChildFile (safeFileStem (songName) + extension);
    juce::StringArray modeWords;
    if (mode.isNotEmpty())
        modeWords.add (mode);
    r.argv = connectorArgv (paths.python, paths.tools, tool, modeWords,
                            { songFile.getFullPathName(), r.expectedOutput.getFullPathName() });
    r.label = songName + " -> " + r.expectedOutput.getFileName();
    return r;
}

ExportSource masterExportSource (const Song& song, const juce::String& name, const juce::File& file,
                                 const juce::Array<int>& liveMutes, const juce::Array<int>& liveSolos,
                                 const std::function<juce::File()>& freshFile)
{
    // Muting happens on a copy, so the caller's song keeps its own mute flags.
    auto copy = song;
    if (bakeHeardMutes (copy, liveMutes, liveSolos) && freshFile)
    {
        const auto fresh = freshFile();
        // Both a usable file and a finished write are needed for baked to be true. If either is
        // missing, control falls through to the song's own name and file, and the caller has no
        // copy to delete.
        if (fresh != juce::File() && writeTextAtomically (fresh, songToJsonText (copy)))
            return { fresh.getFileNameWithoutExtension(), fresh, true };
    }
    return { name, file, false };
}

ConnectorRequest masterExportRequest (const ConnectorPaths& paths, const juce::String& songName,
                                      const juce::String& renderName, const juce::File& renderFile,
                                      juce::String& activity)
{
    ConnectorRequest r;
    const auto stem = safeFileStem (songName);
    // The absolute-path test comes first, so a bare command such as "python3" is not turned into a
    // juce::File and leads to the companion renderer instead.
    const bool payloadPython = juce::File::isAbsolutePath (paths.python) && juce::File (paths.python).existsAsFile();
    if (payloadPython && paths.tools.getChildFile ("export_master.py").existsAsFile())
    {
        r.expectedOutput = paths.songs.getChildFile (stem + "_master.wav");
        // This tool is given the song's name, while the renderer in the other branch is given the
        // song's file.
        r.argv = connectorArgv (paths.python, paths.tools, "export_master.py", {},
                                { renderName, r.expectedOutput.getFullPathName() });
        activity = "[ui] exporting master -> songs/" + r.expectedOutput.getFileName() + " ...";
    }
    else
    {
        r.expectedOutput = paths.songs.getChildFile (stem + ".wav");
        r.argv = { paths.tq.getFullPathName(), "render", "--", renderFile.getFullPathName(),
                   r.expectedOutput.getFullPathName() };
        activity = "[ui] exporting " + r.expectedOutput.getFileName() + " (python toolchain not found) ...";
    }
    r.label = songName + " -> " + r.expectedOutput.getFileName();
    return r;
}

juce::String connectorProgressText (const ConnectorProgress& p, int secs, const juce::String& label)
{
    // The parts are joined by two spaces. An empty stage, progress 0.42, 75 seconds and the label
    // "midi: a.mid" give "WORKING  1:15  42%  a.mid"; a progress of -1 drops the percentage.
    return (p.stage.isEmpty() ? juce::String ("WORKING") : p.stage) + "  " + juce::String (secs / 60) + ":"
           + juce::String (secs % 60).paddedLeft ('0', 2)
           + (p.progress >= 0 ? "  " + juce::String (juce::roundToInt (p.progress * 100)) + "%" : juce::String())
           + "  " + label.fromFirstOccurrenceOf (": ", false, false)
           + (p.detail.isNotEmpty() ? "  " + p.detail : juce::String());
}

juce::File exportedWav (const juce::File& songs, const juce::String& songName)
{
    const auto master = songs.getChildFile (songName + "_master.wav");
    return master.existsAsFile() ? master : songs.getChildFile (songName + ".wav");
}

} // namespace veskdaw
