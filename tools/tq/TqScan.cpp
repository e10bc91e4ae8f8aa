/*
 * Searches the default VST3 folders, reports progress through a callback and saves what it found
 * as XML. The scanner fills the list one file at a time; the list is then printed and written out,
 * and the return value tells whether that worked.
 */
#include "TqRender.h"

#include <engine/plugins/EngineSetup.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <song/AtomicFile.h>

namespace tq
{

int scanPlugins (const std::function<void (const juce::String&)>& out)
{
#if JUCE_PLUGINHOST_VST3
    juce::VST3PluginFormat format;
    juce::KnownPluginList list;
    const auto folders = format.getDefaultLocationsToSearch();
    out ("scanning VST3 folders: " + folders.toString());

    // The scanner notes here which plug-in it is about to load, so a crash leaves that name
    // behind. A new file name for each run means no earlier notes are read.
    const auto pedal = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("tq-scan-pedal", ".txt", false);
    {
        juce::PluginDirectoryScanner scanner (list, format, folders, true, pedal, false);
        juce::String next;
        while (true)
        {
            // Asked for before the scan, so the name is already reported if the plug-in then
            // hangs.
            next = scanner.getNextPluginFileThatWillBeScanned();
            if (next.isNotEmpty())
                out ("  checking " + next);
            if (! scanner.scanNextFile (true, next))
                break;
        }
        for (auto& f : scanner.getFailedFiles())
            out ("  failed: " + f);
    }
    pedal.deleteFile();

    for (auto& d : list.getTypes())
        out ("  found: " + d.name + " (" + d.manufacturerName + ") " + d.fileOrIdentifier);
    out ("found " + juce::String (list.getNumTypes()) + " plug-in(s)");

    auto xml = list.createXml();
    const auto file = veskdaw::knownPluginsFile();
    file.getParentDirectory().createDirectory();
    // If no XML could be made, an empty list is written instead.
    const auto text = xml != nullptr ? xml->toString() : juce::String ("<KNOWNPLUGINS/>\n");
    if (! veskdaw::writeTextAtomically (file, text))
    {
        out ("cannot write " + file.getFullPathName());
        return 3;
    }
    out ("wrote " + file.getFullPathName());
    return 0;
#else
    out ("this build hosts no VST3 plug-ins");
    return 4;
#endif
}

} // namespace tq
