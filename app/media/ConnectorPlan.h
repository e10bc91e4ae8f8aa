#pragma once
// What a connector tile asks for, and the tool requests it becomes: the
// tile's id to an action (a chooser and its import tool, an export tool and
// its file extension, or a line for the status bar), the argv and label of
// an import or an export, the master export's request, and the status line
// of a running job. No window and no process: the window opens the chooser
// and launches the request through ConnectorJob.

#include <media/ConnectorJob.h>

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{
struct Song;

struct ConnectorAction
{
    enum class Kind
    {
        none,         // an unknown tile: nothing happens
        chooseImport, // a file chooser, then `tool` imports the picked file
        exportVia,    // `tool` writes songs/<song><extension>
        exportMaster, // the master export (its own job)
        status,       // a tile this build cannot serve: `text` on the status line
    };
    Kind kind = Kind::none;
    juce::String title, patterns; // chooseImport
    juce::String tool;            // chooseImport, exportVia
    juce::String extension, mode; // exportVia (mode: a fixed word, may be empty)
    juce::String text;            // status
};

ConnectorAction connectorAction (const juce::String& tileId);

// What every route that meets an FL Studio project says.
juce::String flpNotRead();

// Where the tools, the songs and the payload's own programs are.
struct ConnectorPaths
{
    juce::String python;   // the interpreter of the tools (a full path when the payload has its own)
    juce::File tools;      // the payload's tools folder
    juce::File songs;      // the payload's songs folder
    juce::File tq;         // the companion renderer (the master export without python)
};

// An import of `file` by `tool` into the fresh song file `song`. The stems
// tool takes the song's name (it writes into songs itself) and, with
// `earInstruments`, picks instruments by ear. The Rekordbox tool writes a
// DJ set plan, no song: its request expects none.
ConnectorRequest importRequest (const ConnectorPaths&, const juce::File& file, const juce::String& tool,
                                const juce::File& song, bool earInstruments, bool merge);

// An export of the song `songName` (its file `songFile`) by `tool` to
// songs/<safe name><extension>.
ConnectorRequest exportRequest (const ConnectorPaths&, const juce::String& songName, const juce::File& songFile,
                                const juce::String& tool, const juce::String& extension, const juce::String& mode);

// The song the master export renders. What is heard (the song's mutes, the
// live mutes and solos, by track index) goes into a copy written to the file
// `freshFile` gives (a fresh name, never an existing song's) when that
// differs from the song; else the song's own name and file. `baked` when a
// copy was written (the caller deletes it after the export).
struct ExportSource
{
    juce::String name;
    juce::File file;
    bool baked = false;
};
ExportSource masterExportSource (const Song& song, const juce::String& name, const juce::File& file,
                                 const juce::Array<int>& liveMutes, const juce::Array<int>& liveSolos,
                                 const std::function<juce::File()>& freshFile);

// The master export of `songName`, reading the song `renderName` (the
// baked copy when there is one; `renderFile` is its file): the python master
// tool when `python` is the payload's own interpreter (a full path that
// exists) and the tool is there, else the companion
// renderer. `activity` gets the line to narrate.
ConnectorRequest masterExportRequest (const ConnectorPaths&, const juce::String& songName, const juce::String& renderName,
                                      const juce::File& renderFile, juce::String& activity);

// The status line of a running job: stage, minutes:seconds, percent when
// known, the label after its "tool: " head, and the detail.
juce::String connectorProgressText (const ConnectorProgress&, int elapsedSeconds, const juce::String& label);

// The file the export strip plays after a master export of `songName`: the
// master when it was written, else the mix.
juce::File exportedWav (const juce::File& songs, const juce::String& songName);

} // namespace veskdaw
