/*
 * Turns song JSON into a Song. parseSong loads a file and hands its text to parseSongText, which
 * parses it into a json::Document, lets readSong and readTrack fill the Song from the root node,
 * and clamps the result. The readers are templates over two value views, so parseFxList,
 * parseAutomation and parseParams apply the same defaults and dropping rules to juce::var values,
 * without the clamping. An absent key yields an absent view that reads as empty, which lets
 * lookups be chained without checks. songFileProblem repeats the steps of parseSong to tell which
 * one fails.
 */
#include "SongFile.h"
#include "SongLimits.h"
#include "Chords.h"
#include "JsonDom.h"
#include "SongJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace veskdaw
{

namespace
{
//==============================================================================
// Two views of a JSON value with one reading vocabulary, so that every rule of
// the reader is written once: DomValue walks the parsed document of a song
// file, VarValue a framework value handed in by a caller.

class DomValue
{
public:
    // The default value stands for "absent": its tests answer false, its conversions give zero or
    // empty, and its loops visit nothing.
    DomValue() = default;
    DomValue (const json::Document* d, uint32_t i) : doc (d), idx (i), has (true) {}

    bool present() const { return has; }
    bool isObject() const { return has && doc->node (idx).type == json::Type::Object; }
    bool isArray() const { return has && doc->node (idx).type == json::Type::Array; }
    bool isString() const { return has && doc->node (idx).type == json::Type::String; }

    // An absent value returns an absent child, so root.get ("a").get ("b") needs no test in
    // between.
    DomValue get (std::string_view key) const
    {
        if (! has)
            return {};
        // Index 0 is the root node, which can't be anyone's child, so 0 is free to mean "key not
        // found".
        const uint32_t c = doc->find (idx, key);
        return c == 0 ? DomValue() : DomValue (doc, c);
    }

    // Counts array items only; an object has size 0 here even when it has members.
    size_t size() const { return isArray() ? doc->node (idx).count : 0; }

    // Follows the chain from the first child through each next index until 0. Anything but an
    // array is treated as an empty list.
    template <typename Fn>
    void forEachItem (Fn&& fn) const
    {
        if (isArray())
            for (uint32_t c = doc->node (idx).first; c != 0; c = doc->node (c).next)
                fn (DomValue (doc, c));
    }

    // Members with an empty key are skipped, as VarValue does too, so neither parameter maps nor
    // extras receive an empty name.
    template <typename Fn>
    void forEachMember (Fn&& fn) const
    {
        if (isObject())
            for (uint32_t c = doc->node (idx).first; c != 0; c = doc->node (c).next)
                if (doc->node (c).keyLength != 0)
                    fn (doc->node (c).key(), DomValue (doc, c));
    }

    double toDouble() const
    {
        if (! has)
            return 0.0;
        const auto& n = doc->node (idx);
        if (n.type == json::Type::Double) return n.doubleValue; // the common case, inline
        if (n.type == json::Type::Int) return (double) n.intValue;
        return doc->toDouble (idx);
    }

    // Only an Int node that fits 32 bits is cast here. A value such as 3000000000, or a node of
    // another type, goes to the document's own conversion instead of a narrowing cast.
    int toInt() const
    {
        if (! has)
            return 0;
        const auto& n = doc->node (idx);
        if (n.type == json::Type::Int && n.intValue >= -2147483647 - 1 && n.intValue <= 2147483647)
            return (int) n.intValue;
        return doc->toInt (idx);
    }

    bool toBool() const { return has && doc->toBool (idx); }
    juce::String toString() const { return has ? doc->toString (idx) : juce::String(); }
    juce::var toVar() const { return has ? doc->toVar (idx) : juce::var(); }

private:
    // Not owned. The document must outlive the views into it, and so must the source text when it
    // was parsed without a copy.
    const json::Document* doc = nullptr;
    uint32_t idx = 0;
    // Kept apart from idx because index 0 is a valid value, the root, and can't double as the mark
    // for absence.
    bool has = false;
};

// Wraps a pointer to a juce::var it does not own; a null pointer means absent. The var must stay
// alive and unchanged while the view or a child of it is in use.
class VarValue
{
public:
    VarValue() = default;
    explicit VarValue (const juce::var* v) : value (v) {}

    bool present() const { return value != nullptr; }
    bool isObject() const { return value != nullptr && value->getDynamicObject() != nullptr; }
    bool isArray() const { return value != nullptr && value->isArray(); }
    bool isString() const { return value != nullptr && value->isString(); }

    VarValue get (std::string_view key) const
    {
        if (auto* obj = value != nullptr ? value->getDynamicObject() : nullptr)
        {
            // The key is compared as text, so a lookup does not have to create an Identifier in
            // the global string pool.
            const auto name = juce::String::fromUTF8 (key.data(), (int) key.size());
            const auto& props = obj->getProperties();
            for (int i = props.size(); --i >= 0;)
                if (props.getName (i) == juce::StringRef (name))
                    return VarValue (props.getVarPointerAt (i));
        }
        return {};
    }

    size_t size() const { return isArray() ? (size_t) value->getArray()->size() : 0; }

    template <typename Fn>
    void forEachItem (Fn&& fn) const
    {
        if (auto* arr = value != nullptr ? value->getArray() : nullptr)
            for (auto& item : *arr)
                fn (VarValue (&item));
    }

    template <typename Fn>
    void forEachMember (Fn&& fn) const
    {
        if (auto* obj = value != nullptr ? value->getDynamicObject() : nullptr)
        {
            const auto& props = obj->getProperties();
            for (int i = 0; i < props.size(); ++i)
            {
                // The view passed to the callback points into this local string and is valid only
                // during the call. A reader that keeps the key must copy it, as makeString does.
                const auto name = props.getName (i).toString();
                if (name.isNotEmpty())
                    fn (std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8()),
                        VarValue (props.getVarPointerAt (i)));
            }
        }
    }

    double toDouble() const { return value != nullptr ? (double) *value : 0.0; }
    int toInt() const { return value != nullptr ? json::varToInt (*value) : 0; }
    bool toBool() const { return value != nullptr && (bool) *value; }
    juce::String toString() const { return value != nullptr ? json::varToString (*value) : juce::String(); }
    juce::var toVar() const { return value != nullptr ? *value : juce::var(); }

private:
    const juce::var* value = nullptr;
};

//==============================================================================
template <typename V> double num (const V& obj, std::string_view key, double def)
{
    // The default replaces an absent key only. A value that is present but of another type is
    // converted, not replaced; integer, flag and text follow the same rule.
    auto v = obj.get (key);
    return v.present() ? v.toDouble() : def;
}

template <typename V> int integer (const V& obj, std::string_view key, int def)
{
    auto v = obj.get (key);
    return v.present() ? v.toInt() : def;
}

template <typename V> bool flag (const V& obj, std::string_view key, bool def)
{
    auto v = obj.get (key);
    return v.present() ? v.toBool() : def;
}

template <typename V> juce::String text (const V& obj, std::string_view key, const juce::String& def = {})
{
    auto v = obj.get (key);
    return v.present() ? v.toString() : def;
}

// Carries a value through without interpreting it. An absent key gives a void var.
template <typename V> juce::var opaque (const V& obj, std::string_view key)
{
    auto v = obj.get (key);
    return v.present() ? v.toVar() : juce::var();
}

// Sort key that puts NaN last, so that sorting stays well defined.
double sortKey (double x)
{
    // NaN compares false with every number, so it would seem equal to both 1 and 2 although 1 < 2.
    // That breaks the strict weak ordering std::stable_sort requires; as infinity it orders
    // consistently.
    return std::isnan (x) ? std::numeric_limits<double>::infinity() : x;
}

juce::String makeString (std::string_view s)
{
    return json::Document::makeString (s);
}

//==============================================================================
template <typename V> ParamMap readParams (const V& obj)
{
    ParamMap params;
    obj.forEachMember ([&] (std::string_view name, const V& value)
    {
        // If a name occurs twice, the later value overwrites the earlier one.
        params[makeString (name)] = json::doubleToFloat (value.toDouble());
    });
    return params;
}

// Appends to out without clearing it, so a caller that wants only this list must pass an empty
// vector.
template <typename V> void readFxList (const V& list, std::vector<SongFx>& out)
{
    list.forEachItem ([&] (const V& item)
    {
        SongFx fx;
        fx.type = text (item, "type", "faustfx");
        // The type must be read first because it is the default for the id: { "type": "eq" } gets
        // the id "eq".
        fx.id = text (item, "id", fx.type);
        fx.preset = text (item, "preset");
        fx.bypass = flag (item, "bypass", false);
        fx.params = readParams (item.get ("params"));

        // An item naming neither type nor id ends up with "faustfx" for both and is dropped, as is
        // one that spells out both. One differing field is enough to keep it.
        if (fx.type != "faustfx" || fx.id != "faustfx")
            out.push_back (std::move (fx));
    });
}

// Appends the lanes to out. A point may be an array [beat, v, curve] or an object with those
// names; both forms can be mixed in a lane.
template <typename V> void readAutomation (const V& list, std::vector<SongAuto>& out)
{
    list.forEachItem ([&] (const V& lane)
    {
        SongAuto a;
        a.target = text (lane, "target");

        lane.get ("points").forEachItem ([&] (const V& pt)
        {
            SongAutoPoint p;

            if (pt.isArray())
            {
                // Leaves only the lambda for this point: an array without both beat and value is
                // skipped and the lane goes on.
                if (pt.size() < 2)
                    return;

                // Elements are taken by position. Without a third one the curve keeps the default
                // of SongAutoPoint, and those after the third are ignored.
                int i = 0;
                pt.forEachItem ([&] (const V& e)
                {
                    if (i == 0) p.beat = e.toDouble();
                    else if (i == 1) p.v = e.toDouble();
                    else if (i == 2) p.curve = e.toDouble();
                    ++i;
                });
            }
            else
            {
                p.beat = num (pt, "beat", 0.0);
                p.v = num (pt, "v", 0.0);
                p.curve = num (pt, "curve", 0.0);
            }

            a.points.push_back (p);
        });

        // The stable sort keeps points on one beat in file order. A jump written as [4, 0], [4, 1]
        // must stay in that order, or it would end at 0 instead of 1.
        std::stable_sort (a.points.begin(), a.points.end(),
                          [] (const SongAutoPoint& x, const SongAutoPoint& y) { return sortKey (x.beat) < sortKey (y.beat); });

        // A lane needs a target and at least one point; otherwise it is dropped.
        if (a.target.isNotEmpty() && ! a.points.empty())
            out.push_back (std::move (a));
    });
}

// With withChance false, as for slot notes, a "chance" member is ignored and the note gets 1.0.
template <typename V> SongNote readNote (const V& item, bool withChance)
{
    SongNote n;
    n.start = num (item, "start", 0.0);
    n.len = num (item, "len", 0.25);
    n.pitch = integer (item, "pitch", 60);
    n.vel = num (item, "vel", 0.8);
    n.chance = withChance ? num (item, "chance", 1.0) : 1.0;
    return n;
}

// Notes of the song file in one pass over each note's members (the bulk of
// every song); equal in result to readNote.
void readNotesFast (const DomValue& list, std::vector<SongNote>& out)
{
    // The item count is known, so one allocation serves the whole list.
    out.reserve (list.size());
    list.forEachItem ([&] (const DomValue& item)
    {
        // Items that aren't objects have no members to walk; readNote gives them the same defaults
        // as the slower path.
        if (! item.isObject())
        {
            out.push_back (readNote (item, true));
            return;
        }

        // Fields not named in the file keep the defaults of SongNote. These have to match the ones
        // in readNote (0, 0.25, 60, 0.8 and 1.0), or the two paths would give different notes.
        SongNote n;
        item.forEachMember ([&] (std::string_view k, const DomValue& v)
        {
            // Choosing by key length first leaves at most two comparisons per member, and memcmp
            // can't read past the key because the length already matches. A new note field has to
            // be added both here and in readNote.
            switch (k.size())
            {
                case 3:
                    if (std::memcmp (k.data(), "len", 3) == 0) n.len = v.toDouble();
                    else if (std::memcmp (k.data(), "vel", 3) == 0) n.vel = v.toDouble();
                    break;
                case 5:
                    if (std::memcmp (k.data(), "start", 5) == 0) n.start = v.toDouble();
                    else if (std::memcmp (k.data(), "pitch", 5) == 0) n.pitch = v.toInt();
                    break;
                case 6:
                    if (std::memcmp (k.data(), "chance", 6) == 0) n.chance = v.toDouble();
                    break;
                default: break;
            }
        });
        out.push_back (n);
    });
}

// Root keys that readExtras leaves out of Song::extras. Being read and being listed are separate
// matters: "chords" and "modulators" are read by readSong but not listed, so they are kept in the
// extras as well.
constexpr std::string_view modeledKeys[] = {
    "version", "bpm", "key", "lengthBars", "masterGainDb", "swing", "tempoMap", "meterMap",
    "sections", "provenance", "_loop", "midiMap", "master", "buses", "automation", "tracks", "scenes"
};

// The same list for a track. "instrument" is not in it, so the legacy voice name is also kept in
// the track's extras.
constexpr std::string_view trackModeledKeys[] = {
    "name", "source", "gainDb", "pan", "muted", "locked", "color", "fx", "sends",
    "automation", "notes", "audioClips", "slots", "groove"
};

template <size_t N>
bool contains (const std::string_view (&table)[N], std::string_view key)
{
    return std::find (std::begin (table), std::end (table), key) != std::end (table);
}

// Collects the members whose keys are not in the table, values unchanged. The object is created at
// the first such member, so a void var means there were none.
template <typename V, size_t N>
juce::var readExtras (const V& obj, const std::string_view (&modeled)[N])
{
    juce::DynamicObject::Ptr extras;

    obj.forEachMember ([&] (std::string_view key, const V& value)
    {
        if (contains (modeled, key))
            return;

        if (extras == nullptr)
            extras = new juce::DynamicObject();

        extras->setProperty (juce::Identifier (makeString (key)), value.toVar());
    });

    // The var takes its own reference to the object, which therefore outlives the local pointer.
    return extras != nullptr ? juce::var (extras.get()) : juce::var();
}

template <typename V> SongTrack readTrack (const V& t)
{
    SongTrack tr;

    auto src = t.get ("source");

    if (src.isObject())
    {
        tr.source.kind = text (src, "kind", "faust");
        // Starts from an empty id, so a source object with none of the three keys below ends
        // without one.
        tr.source.id.clear();

        // The first key present wins, even if its text is empty: { "kit": "a", "plugin": "b" }
        // gives "a".
        for (auto idKey : { "id", "kit", "plugin" })
        {
            auto v = src.get (idKey);
            if (v.present())
            {
                tr.source.id = v.toString();
                break;
            }
        }

        tr.source.preset = text (src, "preset");
        tr.source.params = readParams (src.get ("params"));
    }
    else
    {
        // The legacy form: a Faust voice named by "instrument".
        tr.source.kind = "faust";
        tr.source.id = text (t, "instrument", "kick_808");
    }

    // The source has to be read before this line because its id is the default name. A track with
    // neither name, source nor instrument is called "kick_808".
    tr.name = text (t, "name", tr.source.id);
    tr.gainDb = num (t, "gainDb", 0.0);
    tr.pan = num (t, "pan", 0.0);
    tr.muted = flag (t, "muted", false);
    tr.locked = flag (t, "locked", false);
    tr.color = text (t, "color");

    t.get ("audioClips").forEachItem ([&] (const V& c)
    {
        SongAudioClip clip;
        clip.file = text (c, "file");
        clip.startBeat = num (c, "startBeat", 0.0);
        clip.lengthBeats = num (c, "lengthBeats", 0.0);
        clip.offsetSec = num (c, "offsetSec", 0.0);
        clip.gainDb = num (c, "gainDb", 0.0);
        clip.sourceBpm = num (c, "sourceBpm", 0.0);
        clip.stretch = text (c, "stretch");
        clip.fadeInBeats = num (c, "fadeInBeats", 0.0);
        clip.fadeOutBeats = num (c, "fadeOutBeats", 0.0);
        clip.fadeCurve = text (c, "fadeCurve");
        clip.crossfade = flag (c, "crossfade", true);
        clip.tuning = opaque (c, "tuning");

        // A clip without a file is dropped.
        if (clip.file.isNotEmpty())
            tr.audioClips.push_back (std::move (clip));
    });

    readFxList (t.get ("fx"), tr.fx);

    t.get ("sends").forEachItem ([&] (const V& s)
    {
        SongSend send;
        send.bus = text (s, "bus");
        send.gainDb = num (s, "gainDb", -6.0);

        if (send.bus.isNotEmpty())
            tr.sends.push_back (std::move (send));
    });

    readAutomation (t.get ("automation"), tr.automation);

    // readNotesFast accepts DomValue only. With if constexpr the branch not taken is discarded, so
    // the template also compiles for VarValue.
    if constexpr (std::is_same_v<V, DomValue>)
        readNotesFast (t.get ("notes"), tr.notes);
    else
        t.get ("notes").forEachItem ([&] (const V& n) { tr.notes.push_back (readNote (n, true)); });

    auto groove = t.get ("groove");

    // A groove object without an amount applies in full, 1.0. Without a groove object the name is
    // empty and the amount 0.
    if (groove.isObject())
    {
        tr.groove.name = text (groove, "name");
        tr.groove.amount = num (groove, "amount", 1.0);
    }
    else
    {
        tr.groove.name.clear();
        tr.groove.amount = 0.0;
    }

    t.get ("slots").forEachItem ([&] (const V& s)
    {
        SongSlot slot;

        // An item that isn't an object, such as null, still adds a slot that is not marked
        // present. Slots thus keep their index: in [null, { ... }] the second stays at index 1.
        if (s.isObject())
        {
            slot.present = true;
            slot.name = text (s, "name");
            slot.lengthBeats = num (s, "lengthBeats", 16.0);
            slot.audioFile = text (s, "audioFile");
            slot.offsetSec = num (s, "offsetSec", 0.0);
            slot.sourceBpm = num (s, "sourceBpm", 0.0);
            slot.stretch = text (s, "stretch");
            slot.follow = text (s, "follow");
            slot.followChance = juce::jlimit (0.0, 1.0, num (s, "followChance", 1.0));

            s.get ("notes").forEachItem ([&] (const V& n) { slot.notes.push_back (readNote (n, false)); });
        }

        tr.slots.push_back (std::move (slot));
    });

    tr.extras = readExtras (t, trackModeledKeys);
    return tr;
}

// Sets every scalar, with a default when absent, and clears each list before filling it, so a Song
// that was used before keeps none of its old entries in them.
template <typename V> void readSong (const V& root, Song& s)
{
    s.version = integer (root, "version", 0);
    s.bpm = num (root, "bpm", 120.0);
    s.key = text (root, "key");
    s.lengthBars = num (root, "lengthBars", 4.0);
    s.masterGainDb = num (root, "masterGainDb", 0.0);

    auto swing = root.get ("swing");
    s.swing.grid = text (swing, "grid", "16th");
    s.swing.amount = num (swing, "amount", 0.5);

    s.tempoMap.clear();
    root.get ("tempoMap").forEachItem ([&] (const V& item)
    {
        SongTempoPoint p;
        p.bar = num (item, "bar", 0.0);
        // A tempo point without its own bpm takes the song's, so s.bpm must be read before this
        // loop.
        p.bpm = num (item, "bpm", s.bpm);
        p.curve = num (item, "curve", 1.0);
        s.tempoMap.push_back (p);
    });

    s.sections.clear();
    root.get ("sections").forEachItem ([&] (const V& item)
    {
        SongSection sec;
        sec.name = text (item, "name");
        sec.startBar = num (item, "startBar", 0.0);
        s.sections.push_back (std::move (sec));
    });

    s.chords.clear();
    root.get ("chords").forEachItem ([&] (const V& item)
    {
        SongChord c;
        c.bar = num (item, "bar", 1.0);
        c.symbol = text (item, "chord");

        // parseChordSymbol also fills the root and pitch mask; a chord whose symbol it rejects is
        // dropped.
        if (parseChordSymbol (c.symbol, c.root, c.pcMask))
            s.chords.push_back (std::move (c));
    });

    s.meterMap.clear();
    root.get ("meterMap").forEachItem ([&] (const V& item)
    {
        SongMeterPoint m;
        m.bar = num (item, "bar", 0.0);
        m.num = integer (item, "num", 4);
        m.den = integer (item, "den", 4);

        // Brings the meter into range instead of dropping it: 40/4 becomes 32/4, and 0/3 becomes
        // 1/4.
        if (m.num > 32) m.num = 32;
        if (m.num < 2) m.num = 1;
        if (m.den != 1 && m.den != 2 && m.den != 4 && m.den != 8 && m.den != 16) m.den = 4;

        // A point before the song start, or at no real bar at all, is dropped.
        if (m.bar >= 0.0 && std::isfinite (m.bar))
            s.meterMap.push_back (m);
    });
    // Only finite bars get this far, so plain comparison is enough. Points at the same bar keep
    // their file order.
    std::stable_sort (s.meterMap.begin(), s.meterMap.end(),
                      [] (const SongMeterPoint& a, const SongMeterPoint& b) { return a.bar < b.bar; });

    s.modulators.clear();
    root.get ("modulators").forEachItem ([&] (const V& item)
    {
        SongModulator m;
        // Lower case makes "LFO" and "lfo" the same kind.
        m.kind = text (item, "kind", "lfo").toLowerCase();
        m.target = text (item, "target");
        m.source = text (item, "source");
        m.sync = text (item, "sync");
        m.rateHz = num (item, "rateHz", 1.0);
        m.depth = num (item, "depth", 0.5);
        m.phase = num (item, "phase", 0.0);
        m.shape = num (item, "shape", 0.0);
        m.attackMs = num (item, "attackMs", 10.0);
        m.releaseMs = num (item, "releaseMs", 150.0);
        m.bipolar = flag (item, "bipolar", true);

        if (m.target.isNotEmpty())
            s.modulators.push_back (std::move (m));
    });

    s.provenance = opaque (root, "provenance");
    s.loop = opaque (root, "_loop");

    s.midiMap.clear();
    root.get ("midiMap").forEachItem ([&] (const V& item)
    {
        SongMidiMap m;
        // An entry without "cc" is kept and holds -1, which is no controller number.
        m.cc = integer (item, "cc", -1);
        m.track = text (item, "track");
        m.param = text (item, "param");
        s.midiMap.push_back (std::move (m));
    });

    s.master.clear();
    root.get ("master").forEachItem ([&] (const V& item)
    {
        const auto typeText = text (item, "type", "faustfx");
        SongFx fx;
        // Types other than "eq" and "comp" become "faustfx", and the original type text serves as
        // the id. So { "type": "limiter" } turns into faustfx with the id "master_limiter".
        fx.type = (typeText == "eq" || typeText == "comp") ? typeText : juce::String ("faustfx");
        fx.id = text (item, "id", typeText == "limiter" ? juce::String ("master_limiter") : typeText);
        fx.preset = text (item, "preset");
        fx.bypass = flag (item, "bypass", false);
        fx.params = readParams (item.get ("params"));

        // The ceiling is supplied only if the file gives none; find checks this without inserting
        // an entry.
        if (typeText == "limiter" && fx.params.find ("ceiling") == fx.params.end())
            fx.params["ceiling"] = -1.0f;

        // Unlike readFxList, this keeps an item with neither type nor id, whose id is then
        // "faustfx". Only a faustfx whose id is explicitly empty is dropped.
        if (fx.id.isNotEmpty() || fx.type != "faustfx")
            s.master.push_back (std::move (fx));
    });

    s.buses.clear();
    root.get ("buses").forEachItem ([&] (const V& item)
    {
        SongBus b;
        b.id = text (item, "id");
        b.gainDb = num (item, "gainDb", 0.0);
        readFxList (item.get ("fx"), b.fx);

        if (b.id.isNotEmpty())
            s.buses.push_back (std::move (b));
    });

    s.automation.clear();
    readAutomation (root.get ("automation"), s.automation);

    s.tracks.clear();
    auto tracks = root.get ("tracks");
    s.tracks.reserve (tracks.size());
    // No track is dropped, so a track's index equals its position in the file.
    tracks.forEachItem ([&] (const V& item) { s.tracks.push_back (readTrack (item)); });

    s.scenes.clear();
    root.get ("scenes").forEachItem ([&] (const V& item)
    {
        // Accepts a plain name or an object with one. Each item adds a scene, possibly with an
        // empty name, so scene indices match the file.
        if (item.isString())
            s.scenes.add (item.toString());
        else if (item.isObject())
            s.scenes.add (text (item, "name"));
        else
            s.scenes.add (item.toString());
    });

    s.extras = readExtras (root, modeledKeys);
}

} // namespace

//==============================================================================
bool parseSongText (const char* utf8, size_t numBytes, Song& song)
{
    json::Document doc;

    // The text stays alive while the song is read, so the document need not copy it.
    if (! doc.parse (utf8, numBytes, maxJsonDepth, false))
        return false;

    // Node 0 is the root. Until this call the song is untouched, so a syntax error leaves it as it
    // was; a song without tracks has already overwritten it when false is returned.
    readSong (DomValue (&doc, 0), song);
    clampToSongLimits (song); // a planted 1e308 must not reach a pixel width or a gain
    return ! song.tracks.empty();
}

bool parseSongText (const juce::String& text, Song& song)
{
    // The length is in UTF-8 bytes, not characters, and leaves out the terminating zero.
    return parseSongText (text.toRawUTF8(), text.getNumBytesAsUTF8(), song);
}

bool parseSong (const juce::File& file, Song& song)
{
    // The size is tested before loading, to avoid reading a huge file, and again on the loaded
    // data, because the file can grow in between.
    juce::MemoryBlock data;

    // a FIFO or device named as a song would block the reader or never end;
    // a file larger than any reader of song files takes is no song either
    if (! isRegularFile (file) || file.getSize() > maxJsonFileBytes || ! file.loadFileAsData (data)
        || (juce::int64) data.getSize() > maxJsonFileBytes)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const size_t size = data.getSize();

    // Text in UTF-16 (with its byte-order mark) is turned into UTF-8 first.
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return parseSongText (file.loadFileAsString(), song);

    return parseSongText (static_cast<const char*> (data.getData()), size, song);
}

// Returns an empty string if no problem was found, else the reason for the first failing step.
// Existence is tested on its own so that a missing file isn't reported as "not a regular file".
juce::String songFileProblem (const juce::File& file)
{
    if (! file.exists())
        return "not found";
    if (! isRegularFile (file))
        return "not a regular file";
    if (file.getSize() > maxJsonFileBytes)
        return "larger than " + juce::String (maxJsonFileBytes) + " bytes";
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return "cannot be read";
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const size_t size = data.getSize();
    // Declared before the document, which refers to this text without copying it and must not
    // outlive it.
    std::string utf8;
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        utf8 = file.loadFileAsString().toStdString();
    else
        utf8.assign (static_cast<const char*> (data.getData()), size);
    // This parse is made for its error message, since parseSongText returns only a bool.
    json::Document doc;
    if (! doc.parse (utf8.data(), utf8.size(), maxJsonDepth, false))
        return doc.lastError();
    Song song;
    // The same text has just parsed with the same settings, so false can only mean that the song
    // has no tracks.
    if (! parseSongText (utf8.data(), utf8.size(), song))
        return "no tracks";
    return {};
}

void parseFxList (const juce::var& list, std::vector<SongFx>& out)
{
    // Entries are added to what out already holds, and a list that is not an array adds nothing.
    readFxList (VarValue (&list), out);
}

void parseAutomation (const juce::var& list, std::vector<SongAuto>& out)
{
    readAutomation (VarValue (&list), out);
}

ParamMap parseParams (const juce::var& object)
{
    // Anything but an object gives an empty map.
    return readParams (VarValue (&object));
}

} // namespace veskdaw
