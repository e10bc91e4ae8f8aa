/*
 * Turns a growing JSON-lines file into the state of a warning chip. Each poll first lets an
 * expired warning go, then, if the file's size has changed, takes the newest usable frame from its
 * tail and compares the xrun counter with the last one seen. A rise lights the chip for a hold
 * time; a high load lights it until a later frame shows the load has dropped.
 */
#include "EarsPoll.h"
#include <song/RunSettings.h>

#include <song/SongJson.h>

#include <cstdio>
#include <cstdlib>

namespace veskdaw
{

EarsPoll::EarsPoll (juce::File f, bool p) : file (std::move (f)), probe (p)
{
    lastSize = file.existsAsFile() ? file.getSize() : 0;
}

std::unique_ptr<EarsPoll> EarsPoll::forExchange (const juce::File& exchangeDir)
{
    const char* value = veskdaw::runSettings().get ("VESKDAW_EARS_E2E");
    return std::make_unique<EarsPoll> (frameFile (exchangeDir, juce::String::fromUTF8 (value != nullptr ? value : "")),
                                       value != nullptr);
}

juce::File EarsPoll::frameFile (const juce::File& exchangeDir, const juce::String& probeValue)
{
    if (probeValue.containsChar ('/'))
        return juce::File (probeValue);
    return exchangeDir.getChildFile ("ears.jsonl");
}

void EarsPoll::probeLine (const juce::String& line)
{
    if (! probe)
        return;
    if (onProbeLine)
        onProbeLine (line);
    else
    {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }
}

bool EarsPoll::poll (juce::uint32 now)
{
    bool repaint = false;
    // Both reasons must be gone. `cpu` is from the last frame read, so a high load keeps the chip
    // lit while the file stands still.
    if (chipLit && now >= holdUntil && cpu <= cpuLimit)
    {
        chipLit = false;
        freshXruns = 0;
        probeLine ("EARSCHIP clear");
        repaint = true;
    }

    if (! file.existsAsFile())
        return repaint;
    const auto size = file.getSize();
    // With lastXruns back at -1, the first frame of the new content only sets the baseline and
    // isn't compared with the old count.
    if (size < lastSize)   // cut or replaced
    {
        lastSize = 0;
        lastXruns = -1;
    }
    if (size == lastSize)
        return repaint;
    lastSize = size;

    juce::MemoryBlock tail;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return repaint;
        // A 1200-byte file is read from byte 700. The first line may be cut there and fail to
        // parse, so the search below runs from the newest line back.
        const auto from = juce::jmax ((juce::int64) 0, size - tailBytes);
        in.setPosition (from);
        in.readIntoMemoryBlock (tail, (ssize_t) (size - from));
    }
    juce::StringArray lines;
    lines.addLines (tail.toString());

    juce::var frame;
    for (int i = lines.size(); --i >= 0;)
    {
        juce::var v;
        parseJsonText (lines[i].trim(), v); // depth-limited: the file lies in a shared folder
        if (auto* obj = v.getDynamicObject(); obj != nullptr && obj->hasProperty ("xruns"))
        {
            frame = v;
            break;
        }
    }
    if (frame.isVoid())
        return repaint;

    const auto xv = frame["xruns"];
    const int x = (xv.isInt() || xv.isInt64() || xv.isDouble()) ? (int) xv : 0;
    cpu = frame.hasProperty ("cpu") ? (double) frame["cpu"] : 0.0;

    // Going from 3 to 5 adds 2 and restarts the 8 s hold; a counter that falls just becomes the
    // new baseline.
    if (lastXruns >= 0 && x > lastXruns)
    {
        freshXruns += x - lastXruns;
        holdUntil = now + holdMs;
        chipLit = true;
        probeLine ("EARSCHIP fresh=" + juce::String (freshXruns) + " cpu=" + juce::String (cpu, 2));
        repaint = true;
    }
    lastXruns = x;

    if (cpu > cpuLimit && ! chipLit)
    {
        chipLit = true;
        repaint = true;
    }
    return repaint;
}

juce::String EarsPoll::chipText (juce::uint32 now) const
{
    if (freshXruns > 0 && now < holdUntil)
        return "XRUN " + juce::String (freshXruns);
    if (cpu > cpuLimit)
        return "CPU " + juce::String (juce::roundToInt (cpu * 100.0)) + "%";
    return {};
}

} // namespace veskdaw
