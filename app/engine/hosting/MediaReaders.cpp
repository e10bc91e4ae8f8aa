/*
 * Turns the JSON text of a capture or a kit into plain records. The text entry points parse first
 * and hand the tree to the var versions, which a caller holding a parsed tree can use directly. A
 * missing or mistyped number becomes a default field by field, so one bad number does not discard
 * its note or sample. No state is kept between calls.
 */
#include "MediaReaders.h"

#include <song/JsonDom.h>
#include <song/SongJson.h>

#include <cmath>

namespace veskdaw
{
namespace
{
// juce::var would also convert true or "60" to a number; testing the stored type first sends those
// to the fallback instead.
bool isNumber (const juce::var& v) { return v.isDouble() || v.isInt() || v.isInt64(); }

double numberOr (const juce::var& obj, const char* key, double fallback)
{
    const auto v = obj[key];
    if (! isNumber (v))
        return fallback;
    const double d = (double) v;
    return std::isfinite (d) ? d : fallback;
}

CaptureEnv readEnv (const juce::var& v)
{
    CaptureEnv e;
    if (auto* points = v.getArray())
        for (auto& p : *points)
            if (auto* pair = p.getArray(); pair != nullptr && pair->size() >= 2 && isNumber ((*pair)[0])
                                           && isNumber ((*pair)[1]))
            {
                // Both vectors grow together, so they keep equal lengths. A pair such as [0.5] or
                // ["a", 1] adds nothing, elements after the second are ignored, and the points
                // stay in file order, unsorted.
                e.times.push_back (json::doubleToFloat ((double) (*pair)[0]));
                e.values.push_back (json::doubleToFloat ((double) (*pair)[1]));
            }
    return e;
}

int intOr (const juce::var& obj, const char* key, int fallback)
{
    return json::doubleToInt (numberOr (obj, key, fallback));
}
} // namespace

CaptureNoteList parseCaptureVar (const juce::var& root, const juce::String& lane)
{
    CaptureNoteList notes;
    const auto tracks = root["tracks"];
    if (! tracks.isObject())
        return notes;
    // An Identifier must not be made from an empty text, so the default lane is substituted before
    // the lookup.
    auto* list = tracks[juce::Identifier (lane.isEmpty() ? "partials" : lane)].getArray();
    if (list == nullptr)
        return notes;
    for (auto& n : *list)
    {
        CaptureNote c;
        c.start = numberOr (n, "start", 0.0);
        c.len = numberOr (n, "len", 0.25);
        c.pitch = intOr (n, "pitch", 60);
        c.vel = json::doubleToFloat (numberOr (n, "vel", 0.8));
        // A note without "sp" gives a void var here; lookups in it are void too, so peak becomes
        // 0.1 and both envelopes stay empty.
        const auto sp = n["sp"];
        c.peak = json::doubleToFloat (numberOr (sp, "peak", 0.1));
        c.bend = readEnv (sp["bend"]);
        c.gain = readEnv (sp["gain"]);
        notes.push_back (std::move (c));
    }
    return notes;
}

CaptureNoteList parseCaptureText (const juce::String& json, const juce::String& lane)
{
    juce::var root;
    if (! parseJsonText (json, root))
        return {};
    return parseCaptureVar (root, lane);
}

bool parseKitVar (const juce::var& kit, KitFile& out)
{
    out = {};
    auto* samples = kit.getProperty ("samples", {}).getArray();
    if (samples == nullptr)
        return false;
    out.openEnded = (bool) kit.getProperty ("openEnded", false);
    for (auto& s : *samples)
    {
        KitFileSample k;
        k.file = s.getProperty ("file", "").toString();
        k.gainDb = json::doubleToFloat (numberOr (s, "gainDb", 0.0));
        k.keyNote = intOr (s, "keyNote", 60);
        k.minNote = intOr (s, "minNote", 0);
        k.maxNote = intOr (s, "maxNote", 127);
        out.samples.push_back (k);
    }

    if (auto* groups = kit.getProperty ("velLayers", {}).getArray())
        for (auto& group : *groups)
        {
            KitFileGroup g;
            // The fallback -1 makes a group without a number fail the range test below, so it is
            // skipped rather than assigned to note 0.
            g.note = intOr (group, "note", -1);
            auto* layers = group.getProperty ("layers", {}).getArray();
            if (g.note < 0 || g.note > 127 || layers == nullptr)
                continue;
            for (auto& layer : *layers)
            {
                KitFileLayer l;
                // The main file is added even when its name is empty, so index 0 is its place:
                // file "a" with rr ["b", "c"] gives a, b, c.
                l.files.add (layer.getProperty ("file", "").toString());
                if (auto* rr = layer.getProperty ("rr", {}).getArray())
                    for (auto& r : *rr)
                        l.files.add (r.toString());
                l.gainDb = json::doubleToFloat (numberOr (layer, "gainDb", 0.0));
                l.velHi = juce::jlimit (0.0, 1.01, numberOr (layer, "velHi", 1.01));
                g.layers.push_back (std::move (l));
            }
            out.velLayers.push_back (std::move (g));
        }
    return true;
}

bool parseKitText (const juce::String& json, KitFile& out)
{
    juce::var root;
    // Cleared here as well because a parse failure short-circuits the && and never reaches the
    // reset in parseKitVar.
    out = {};
    return parseJsonText (json, root) && parseKitVar (root, out);
}

} // namespace veskdaw
