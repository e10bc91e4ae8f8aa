/*
 * Turns drops, selections and files into what goes along with an ask. A dropped description
 * becomes a Pin, and its "kind|id" key serves for duplicate checks, for merging with the automatic
 * chips and for choosing a colour. Attachments are copied into a folder per song, which is then
 * listed newest first. The free functions keep no state; Opener holds the launcher processes it
 * started.
 */
#include "ContextTray.h"

#include <commands/look/Theme.h>
#include <commands/look/TrackColour.h>
#include <song/SongPaths.h>
#include <song/Subprocess.h>

namespace veskdaw::context
{

std::optional<Pin> pinFromDrop (const juce::String& description)
{
    juce::StringArray lines;
    lines.addLines (description);
    if (lines.size() < 2)
        return std::nullopt;
    // The size test keeps lines[2] in range; a CTX drop of just two lines falls through to the lib
    // case.
    if (lines[0] == "CTX" && lines.size() >= 3)
        return Pin { lines[1], lines[2] };
    if (lines[0] == "GROOVES")
        return Pin { "groove", lines[1] };
    return Pin { "lib", lines[1] };
}

bool addPin (juce::StringArray& pins, const Pin& pin)
{
    if (pins.contains (pin.key()))
        return false;
    pins.add (pin.key());
    return true;
}

juce::StringArray chipList (const juce::StringArray& pins, const juce::StringArray& automatic)
{
    // Pins go first, so a pin has the same index here as in pins. Automatic chips are compared
    // with the bare key, without the prefix.
    juce::StringArray out;
    for (const auto& p : pins)
        out.add ("pin:" + p);
    for (const auto& a : automatic)
        if (! pins.contains (a))
            out.add (a);
    return out;
}

juce::String barsChip (double startBar, double endBar)
{
    // Start 2.5 and end 3.25 give 2 + 1 = 3 and 4, so "3-4". The 1e-9 absorbs rounding noise: an
    // end of 4.0000000001 would otherwise reach bar 5.
    return "bars|bars " + juce::String ((juce::int64) std::floor (startBar) + 1) + "-"
         + juce::String ((juce::int64) std::ceil (endBar - 1e-9));
}

juce::Colour chipColour (const juce::String& chip, const std::function<juce::Colour (int)>& trackColour)
{
    const auto text = chip.startsWith ("pin:") ? chip.substring (4) : chip;
    const auto kind = text.upToFirstOccurrenceOf ("|", false, false);
    // Tested before the plain kinds, because "notes#2" equals none of them and would end up dim.
    if (kind.contains ("#"))
    {
        const int t = kind.fromFirstOccurrenceOf ("#", false, false).getIntValue();
        return trackColour ? trackColour (t) : theme::trackColour (t);
    }
    if (kind == "notes") return theme::accent;
    if (kind == "bars") return theme::warn;
    if (kind == "groove") return theme::accentB;
    if (kind == "master") return theme::good;
    if (kind == "fx") return theme::agent;
    if (kind == "slot") return juce::Colour (0xff6cd9d3);
    if (kind == "track") return theme::accent.withRotatedHue (0.05f);
    return theme::textDim;
}

juce::File attachmentFolder (const juce::File& payloadRoot, const juce::String& songName)
{
    return payloadRoot.getChildFile ("songs").getChildFile (".attach").getChildFile (safeFileStem (songName));
}

namespace
{
bool sameContents (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;
    juce::FileInputStream x (a), y (b);
    if (! x.openedOk() || ! y.openedOk())
        return false;
    char bx[65536], by[65536];
    for (;;)
    {
        // The files are read in step. A read can return a negative count, which must not reach
        // memcmp as a size, hence the jmax.
        const int nx = x.read (bx, sizeof (bx));
        const int ny = y.read (by, sizeof (by));
        if (nx != ny || std::memcmp (bx, by, (size_t) juce::jmax (0, nx)) != 0)
            return false;
        if (nx <= 0)
            return true;
    }
}
} // namespace

juce::StringArray attachFiles (const juce::Array<juce::File>& files, const juce::File& folder)
{
    juce::StringArray names;
    if (! folder.createDirectory())
        return names;
    for (const auto& f : files)
    {
        if (! f.existsAsFile())
            continue;
        auto target = folder.getChildFile (f.getFileName());
        // Stops at a free name or at a file with equal contents. The number is put on the original
        // stem, so beat.wav leads to beat_2.wav, then beat_3.wav.
        for (int n = 2; target.exists() && ! (target.existsAsFile() && sameContents (target, f)); ++n)
            target = folder.getChildFile (f.getFileNameWithoutExtension() + "_" + juce::String (n) + f.getFileExtension());
        if (target == f)
        {
            names.add (target.getFileName());   // already the attachment itself
            continue;
        }
        if (f.copyFileTo (target))
            names.add (target.getFileName());
    }
    return names;
}

juce::String attachStatus (const juce::StringArray& names, const juce::String& songName)
{
    if (names.isEmpty())
        return "attach failed - nothing readable";
    return "! THE INBOX: attached " + names.joinIntoString (", ")
         + " - the agent reads these as context on every ask (files live in songs/.attach/" + safeFileStem (songName) + ")";
}

Listing listAttachments (const juce::File& folder)
{
    Listing l;
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                      { return a.getLastModificationTime() > b.getLastModificationTime(); });
    for (const auto& f : files)
    {
        // Dot files are skipped before counting: 15 visible files give 12 listed and more = 3.
        if (f.getFileName().startsWith ("."))
            continue;
        if (l.files.size() < 12)
            l.files.add (f);
        else
            ++l.more;
    }
    return l;
}

// Defined here because the header only forward-declares Subprocess, and destroying the unique_ptrs
// needs the complete type.
Opener::Opener() = default;
Opener::~Opener() = default;   // launchers still running are ended with their objects

bool Opener::open (const juce::File& file)
{
    // Finished launchers are dropped only here, on the next open.
    running.erase (std::remove_if (running.begin(), running.end(), [] (auto& p) { return ! p->isRunning(); }), running.end());
    auto p = std::make_unique<Subprocess>();
    Subprocess::Options o;
    o.argv = argvFor (file);
    o.output = Subprocess::Output::discard;
    if (! p->start (o))
        return false;
    running.push_back (std::move (p));
    return true;
}

} // namespace veskdaw::context
