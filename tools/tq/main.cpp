// tq: the companion executable of VESK DAW.
//   tq render <song.json> <out.wav> [--rate <Hz>] [--bits 16|24|32] [--tail <seconds>]
//             [--media <folder>]... [--strict]
//   tq scan-plugins
//   tq score-json <song.json>
#include "TqRender.h"

#include <engine/hosting/PluginGuard.h>

#include <juce_events/juce_events.h>

#include "TqOutput.h"
#include "TqScore.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
// Goes to stderr, which keeps stdout for results that another program may read.
void usage()
{
    std::fprintf (stderr,
                  "usage: tq render <song.json> <out.wav> [--rate <Hz>] [--bits 16|24|32] [--tail <seconds>]\n"
                  "                 [--media <folder>]... [--strict]\n"
                  "  --media   a folder whose audio files songs may use (besides the payload and the\n"
                  "            preference's media folders); repeatable\n"
                  "  --strict  fail (exit 5, nothing written) when anything of the song is left out\n"
                  "  --        every later argument is a file, even one that starts with \"--\"\n"
                  "       tq scan-plugins\n"
                  "       tq score-json <song.json>   the engraved score of the song as JSON\n");
}

void toStdErr (const juce::String& line) { std::fprintf (stderr, "tq: %s\n", line.toRawUTF8()); }
// Flushes after each line, so a reader on a pipe gets it at once instead of when the buffer fills.
void toStdOut (const juce::String& line) { std::printf ("%s\n", line.toRawUTF8()); std::fflush (stdout); }

juce::File fileArg (const juce::String& a)
{
    // Resolves a relative path against the working directory; getChildFile returns an absolute
    // path as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (a);
}
} // namespace

// Picks the subcommand from the first argument and returns its exit code; a malformed command line
// prints the usage and returns 1.
int main (int argc, char** argv)
{
    // Must outlive all JUCE work below, since its destructor shuts the library down when main
    // returns.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.isEmpty())
    {
        usage();
        return 1;
    }

    if (args[0] == "scan-plugins")
        return tq::scanPlugins (toStdOut);

    if (args[0] == "score-json")
    {
        if (args.size() != 2)
        {
            usage();
            return 1;
        }
        return tq::scoreJson (fileArg (args[1]), toStdOut, toStdErr);
    }

    if (args[0] != "render")
    {
        usage();
        return 1;
    }

    tq::RenderSettings settings;
    juce::StringArray files;
    bool onlyFiles = false; // after "--" every argument is a file
    // Starts at 1 because args[0] is the subcommand itself.
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (onlyFiles)
        {
            files.add (a);
            continue;
        }
        if (a == "--")
        {
            onlyFiles = true;
            continue;
        }
        // Takes the following argument as the option's value and moves i onto it, so the loop does
        // not read it again: for "--rate 48000 in.json", i steps to 48000 and the next round sees
        // in.json. At the end of the list it yields an empty string.
        auto value = [&] () -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };
        if (a == "--rate")
            settings.sampleRate = value().getDoubleValue();
        else if (a == "--bits")
            settings.bitDepth = value().getIntValue();
        else if (a == "--tail")
            settings.maxTailSeconds = juce::jlimit (0.0, 60.0, value().getDoubleValue());
        else if (a == "--media")
        {
            // An empty string here means that the value was missing or blank; stopping now avoids
            // resolving it to the working directory.
            const auto folder = value();
            if (folder.isEmpty())
            {
                toStdErr ("--media needs a folder");
                usage();
                return 1;
            }
            // Appends, so each further --media adds a folder instead of replacing the last.
            settings.mediaFolders.add (fileArg (folder));
        }
        else if (a == "--strict")
            settings.strict = true;
        else if (a.startsWith ("--"))
        {
            // A file whose name starts with "--" ends up here too unless it comes after a bare
            // "--".
            toStdErr ("unknown option " + a);
            usage();
            return 1;
        }
        else
            files.add (a);
    }
    // Options and files may be mixed in any order; only the order of the two files counts, song
    // first and output second.
    if (files.size() != 2)
    {
        usage();
        return 1;
    }

    // Progress is asked for only when stderr is a terminal, so redirected logs stay free of it.
    settings.progress = isatty (2) != 0;
    // a file-size limit or a full disk is a failed write, reported, not a signal
    std::signal (SIGXFSZ, SIG_IGN);
    tq::OutputFile::installSignalCleanup();
    // a plug-in that took the last run down is quarantined; one that crashes this run is named for the next
    // (the crash marker passes the signal on to the clean-up above)
    if (auto name = veskdaw::PluginGuard::promoteStaleFlight(); name.isNotEmpty())
        std::fprintf (stderr, "[guard] last session died inside plugin '%s' - quarantined (retry: delete %s)\n",
                      name.toRawUTF8(), veskdaw::PluginGuard::quarantineFile().getFullPathName().toRawUTF8());
    veskdaw::PluginGuard::installCrashMarker();
    auto result = tq::renderSong (fileArg (files[0]), fileArg (files[1]), settings, toStdErr);
    // The exit code of renderSong becomes that of the process; its message goes to stderr on
    // failure and to stdout on success.
    if (result.exitCode != 0)
    {
        toStdErr (result.message);
        return result.exitCode;
    }
    toStdOut (result.message);
    return 0;
}
