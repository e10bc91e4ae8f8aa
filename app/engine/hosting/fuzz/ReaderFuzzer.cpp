// Feeds arbitrary bytes to the readers that take framework values from text
// that comes from outside: the song file reader from a file, the effect-list,
// automation and parameter readers, and the capture and kit readers. What is
// read is written back and read again and must not change.

#include "engine/hosting/MediaReaders.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
void check (bool ok, const char* what)
{
    if (! ok)
    {
        std::fprintf (stderr, "reader fuzzer: %s\n", what);
        std::abort();
    }
}

// One scratch file for the whole run (the file reader's path).
const juce::File& scratchFile()
{
    static const juce::File f = []
    {
        char path[] = "/tmp/veskdaw-reader-fuzz-XXXXXX";
        const int fd = mkstemp (path);
        if (fd >= 0)
            close (fd);
        return juce::File (juce::String (path));
    }();
    return f;
}

void readFxAutomationParams (const juce::var& v)
{
    using namespace veskdaw;

    std::vector<SongFx> fx;
    parseFxList (v, fx);
    const auto fxVar = fxListToVar (fx);
    std::vector<SongFx> fxAgain;
    parseFxList (fxVar, fxAgain);
    check (toJsonText (fxListToVar (fxAgain), false) == toJsonText (fxVar, false), "effect list changes on a second round");

    std::vector<SongAuto> lanes;
    parseAutomation (v, lanes);
    const auto lanesVar = automationToVar (lanes);
    std::vector<SongAuto> lanesAgain;
    parseAutomation (lanesVar, lanesAgain);
    check (toJsonText (automationToVar (lanesAgain), false) == toJsonText (lanesVar, false),
           "automation changes on a second round");

    // parameters through an effect entry's round
    SongFx holder;
    holder.params = parseParams (v);
    const auto heldVar = fxListToVar ({ holder });
    std::vector<SongFx> heldAgain;
    parseFxList (heldVar, heldAgain);
    check (heldAgain.size() == 1 && heldAgain[0].params.size() == holder.params.size(), "parameters lost in a round");

    // the capture and kit readers: any value, any lane
    for (const char* lane : { "partials", "lead", "" })
    {
        const auto notes = parseCaptureVar (v, lane);
        for (auto& n : notes)
            check (n.bend.times.size() == n.bend.values.size() && n.gain.times.size() == n.gain.values.size(),
                   "capture curve with unpaired points");
    }
    KitFile kit;
    if (parseKitVar (v, kit))
        for (auto& g : kit.velLayers)
        {
            check (g.note >= 0 && g.note <= 127, "kit layer note out of range");
            for (auto& l : g.layers)
                check (l.velHi >= 0.0 && l.velHi <= 1.01, "kit layer velocity out of range");
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace veskdaw;
    const auto* text = reinterpret_cast<const char*> (data);

    // The song reader from a file agrees with the reader over the same text.
    const auto& file = scratchFile();
    if (file.replaceWithData (data, size))
    {
        Song fromFile, fromText;
        const bool a = parseSong (file, fromFile);
        const bool utf16 = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
        if (! utf16)
        {
            const bool b = parseSongText (text, size, fromText);
            check (a == b, "the file and text song readers disagree");
            if (a)
                check (songToJsonUtf8 (fromFile) == songToJsonUtf8 (fromText), "the file and text song readers read differently");
        }
    }

    // Every reader of framework values, on the whole value and on each member.
    juce::var value;
    if (! parseJsonText (text, size, value))
        return 0;
    readFxAutomationParams (value);
    if (auto* obj = value.getDynamicObject())
        for (auto& p : obj->getProperties())
            readFxAutomationParams (p.value);
    if (auto* arr = value.getArray())
        for (auto& item : *arr)
            readFxAutomationParams (item);

    // The capture and kit text readers take the same path through the parser.
    parseCaptureText (juce::String::fromUTF8 (text, (int) juce::jmin (size, (size_t) 1 << 20)), "partials");
    return 0;
}
