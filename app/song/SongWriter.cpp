// The song writer. One description of the file's layout (which keys, in which
// order, when) drives two builders: one makes the framework value returned by
// songToVar, the other writes the text of songToJsonText directly, which is
// several times faster than making the value and writing that. Both give the
// same document by construction.

#include "JsonText.h"
#include "SongFile.h"
#include "SongJson.h"

#include <charconv>
#include <cstring>

namespace veskdaw
{

namespace
{
// Property names, made once (making an Identifier takes a lock).
struct Names
{
// The macro turns each member's name into its JSON key text, so renaming a member here changes the
// key that gets written.
#define VESK_NAME(n) const juce::Identifier n { #n };
    VESK_NAME (version) VESK_NAME (bpm) VESK_NAME (key) VESK_NAME (lengthBars)
    VESK_NAME (masterGainDb) VESK_NAME (swing) VESK_NAME (grid) VESK_NAME (amount)
    VESK_NAME (tempoMap) VESK_NAME (bar) VESK_NAME (curve) VESK_NAME (meterMap)
    VESK_NAME (num) VESK_NAME (den) VESK_NAME (sections) VESK_NAME (name)
    VESK_NAME (startBar) VESK_NAME (provenance) VESK_NAME (midiMap) VESK_NAME (cc)
    VESK_NAME (track) VESK_NAME (param) VESK_NAME (master) VESK_NAME (type) VESK_NAME (id)
    VESK_NAME (preset) VESK_NAME (bypass) VESK_NAME (params) VESK_NAME (buses)
    VESK_NAME (gainDb) VESK_NAME (fx) VESK_NAME (automation) VESK_NAME (target)
    VESK_NAME (points) VESK_NAME (beat) VESK_NAME (v) VESK_NAME (tracks) VESK_NAME (scenes)
    VESK_NAME (source) VESK_NAME (kind) VESK_NAME (kit) VESK_NAME (plugin) VESK_NAME (pan)
    VESK_NAME (muted) VESK_NAME (locked) VESK_NAME (color) VESK_NAME (audioClips)
    VESK_NAME (file) VESK_NAME (startBeat) VESK_NAME (lengthBeats) VESK_NAME (offsetSec)
    VESK_NAME (sourceBpm) VESK_NAME (stretch) VESK_NAME (fadeInBeats) VESK_NAME (fadeOutBeats)
    VESK_NAME (fadeCurve) VESK_NAME (crossfade) VESK_NAME (tuning) VESK_NAME (sends)
    VESK_NAME (bus) VESK_NAME (notes) VESK_NAME (start) VESK_NAME (len) VESK_NAME (pitch)
    VESK_NAME (vel) VESK_NAME (chance) VESK_NAME (slots) VESK_NAME (audioFile)
    VESK_NAME (follow) VESK_NAME (followChance) VESK_NAME (groove)
#undef VESK_NAME
    const juce::Identifier loopKey { "_loop" };
};

const Names& names()
{
    // Built on the first call and kept until the program ends, so references and name addresses
    // taken from it stay valid throughout a write.
    static const Names n;
    return n;
}

//==============================================================================
// Builds framework values.
class VarBuilder
{
public:
    // The new container saves the key it will have in its parent, because the key() calls for its
    // own members overwrite pendingKey.
    void beginObject() { stack.push_back ({ juce::var (new juce::DynamicObject()), pendingKey }); }
    void beginArray() { stack.push_back ({ juce::var (juce::Array<juce::var>()), pendingKey }); }
    void endObject() { close(); }
    void endArray() { close(); }

    // Only remembers the name; nothing is stored until the next value arrives or a container
    // opened under this key closes.
    void key (const juce::Identifier& name) { pendingKey = name; }

    // Needs an open container. A nested object that is still open does not count yet, since it
    // becomes a property only when it closes.
    bool has (const juce::Identifier& name) const
    {
        auto* obj = stack.back().value.getDynamicObject();
        return obj != nullptr && obj->hasProperty (name);
    }

    void value (double v) { add (v); }
    void value (int v) { add (v); }
    // A bare string literal would land in this overload, because pointer to bool is a built-in
    // conversion and juce::String needs a constructor. Texts must therefore be passed as
    // juce::String.
    void value (bool v) { add (v); }
    void value (const juce::String& v) { add (v); }
    void value (const juce::var& v) { add (v); }
    void null() { add (juce::var()); }

    // Stays void until the outermost container closes, or until a value is added with nothing
    // open.
    juce::var result;

private:
    struct Frame
    {
        juce::var value;
        juce::Identifier key; // its name in the parent object
    };

    void add (const juce::var& v)
    {
        // With nothing open, the value is the whole document.
        if (stack.empty())
        {
            result = v;
            return;
        }

        auto& top = stack.back().value;

        // Frames are made only by beginObject and beginArray, so what is not an object here is an
        // array and getArray() is not null. Setting a key twice keeps the last value, whereas
        // TextBuilder would write both.
        if (auto* obj = top.getDynamicObject())
            obj->setProperty (pendingKey, v);
        else
            top.getArray()->add (v);
    }

    void close()
    {
        // The frame is taken off first so that add() sees the parent on top. For swing:
        // beginObject saved "swing", the members then left "amount" in pendingKey, and restoring
        // frame.key puts the finished object under "swing" again.
        auto frame = std::move (stack.back());
        stack.pop_back();
        pendingKey = frame.key;
        add (frame.value);
    }

    std::vector<Frame> stack;
    juce::Identifier pendingKey;
};

//==============================================================================
// Writes the multi-line JSON text directly, in the layout of toJsonText.
class TextBuilder
{
public:
    // Starts with 64 KiB (1 << 16 = 65536), which spares small songs any regrowth of the text. The
    // layout templates are instantiated for both builders, so a call they use must exist in both
    // classes.
    TextBuilder() { out.reserve (1 << 16); }

    void beginObject()
    {
        // Must come before push(): it separates this object from its siblings by looking at the
        // parent's frame, which is still the innermost one here.
        beforeValue();
        out.append ("{\r\n", 3);
        push (false);
    }

    void endObject()
    {
        // Read before depth drops, while this frame is still the innermost. The closing brace then
        // takes the parent's indentation: closing the swing object takes depth from 2 to 1, which
        // gives an indent of 2.
        const bool any = stack[depth - 1].any;
        --depth;
        // Separators are written before a member, not after it, so the last line is still open. An
        // empty object already has its line break from beginObject().
        if (any)
            out.append ("\r\n", 2);
        jsontext::appendIndent (out, 2 * depth);
        out += '}';
    }

    void beginArray()
    {
        beforeValue();
        // No line break yet: beforeValue() adds it with the first item, so an empty array comes
        // out as "[]" on one line.
        out += '[';
        push (true);
    }

    void endArray()
    {
        const bool any = stack[depth - 1].any;
        --depth;
        // Only an array with items has an open last line to finish; the bracket then goes on a
        // line of its own.
        if (any)
        {
            out.append ("\r\n", 2);
            jsontext::appendIndent (out, 2 * depth);
        }
        out += ']';
    }

    void key (const juce::Identifier& name)
    {
        auto& f = stack[depth - 1];
        // The first member follows the line break of beginObject(); each later one first ends the
        // line before it with a comma.
        if (f.any)
            out.append (",\r\n", 3);
        f.any = true;
        // Only the address is kept, so a name must stay alive for as long as has() may be asked
        // about this object. writeParams passes temporary names, which works because it never
        // calls has() on its object.
        f.keys.push_back (name.getCharPointer().getAddress());
        jsontext::appendIndent (out, 2 * depth);
        jsontext::appendString (out, name.getCharPointer().getAddress());
        // The text is already out at this point, so exactly one value or container must follow
        // each key().
        out.append (": ", 2);
    }

    bool has (const juce::Identifier& name) const
    {
        const auto* p = name.getCharPointer().getAddress();
        for (const auto* k : stack[depth - 1].keys)
            if (k == p) // pooled names: equal text, equal address
                return true;
        return false;
    }

    void value (double v)
    {
        beforeValue();
        jsontext::appendNumber (out, v);
    }

    void value (int v)
    {
        beforeValue();
        // The longest int, -2147483648, takes 11 characters, so 16 are enough. to_chars ignores
        // the locale and adds no terminator, which is why the end pointer sets the length.
        char buf[16];
        const auto r = std::to_chars (buf, buf + sizeof (buf), v);
        out.append (buf, r.ptr);
    }

    void value (bool v)
    {
        beforeValue();
        out += v ? "true" : "false";
    }

    void value (const juce::String& v)
    {
        beforeValue();
        jsontext::appendString (out, v);
    }

    void value (const juce::var& v)
    {
        beforeValue();
        // 2 * depth is the indentation of the line this value starts on, for example 2 for
        // provenance in the outermost object.
        jsontext::appendValue (out, v, 2 * depth, true);
    }

    void null()
    {
        beforeValue();
        out += "null";
    }

    // A complete document only once every opened container has been closed.
    std::string out;

private:
    struct Frame
    {
        bool isArray = false;
        bool any = false;
        std::vector<const char*> keys; // names written so far (objects)
    };

    void push (bool isArray)
    {
        // A new frame is made only when nesting goes deeper than before. The reference below is
        // taken after this, since growing the vector would invalidate it.
        if (stack.size() == depth)
            stack.emplace_back();
        auto& f = stack[depth++];
        // A reused frame still holds the state of its last container, so all three fields are set
        // again. clear() keeps the capacity of the key list, so writing many notes does not
        // allocate it anew each time.
        f.isArray = isArray;
        f.any = false;
        f.keys.clear();
    }

    // Items of an array go on lines of their own; object members were
    // placed by key().
    void beforeValue()
    {
        // The outermost value has nothing before it to separate from.
        if (depth == 0)
            return;

        auto& f = stack[depth - 1];

        if (! f.isArray)
            return;

        // In tempoMap, at depth 2, the first item gets a line break and an indent of 4; the second
        // gets a comma, a line break and the same indent.
        if (f.any)
            out.append (",\r\n", 3);
        else
            out.append ("\r\n", 2);
        f.any = true;
        jsontext::appendIndent (out, 2 * depth);
    }

    std::vector<Frame> stack; // frames are kept for reuse; depth counts the open ones
    size_t depth = 0;
};

//==============================================================================
// The layout of the song file.

template <typename B> void writeParams (B& b, const ParamMap& params)
{
    // An empty map still gives an object, so callers that want the key left out must check for
    // that first.
    b.beginObject();
    for (const auto& [name, value] : params)
    {
        if (name.isEmpty())
            continue; // the framework has no empty names
        b.key (juce::Identifier (name));
        // The cast picks the double overload whatever number type the map holds.
        b.value ((double) value);
    }
    b.endObject();
}

// Track notes pass true for withChance; slot notes pass false, and their chance is not written.
template <typename B> void writeNote (B& b, const SongNote& n, bool withChance)
{
    const auto& k = names();
    b.beginObject();
    b.key (k.start); b.value (n.start);
    b.key (k.len); b.value (n.len);
    b.key (k.pitch); b.value (n.pitch);
    b.key (k.vel); b.value (n.vel);
    // Values from 0.999 up count as certain and are left out: 0.9995 writes no key, 0.5 does.
    if (withChance && n.chance < 0.999)
    {
        b.key (k.chance);
        b.value (n.chance);
    }
    b.endObject();
}

// Every key of `extras` that the object does not already hold, in stored order.
template <typename B> void writeExtras (B& b, const juce::var& extras)
{
    // Extras that are void or not an object write nothing. This has to run after the object's own
    // keys, because has() knows only what is already written and a later key would then appear
    // twice in the text.
    if (auto* ex = extras.getDynamicObject())
    {
        for (const auto& prop : ex->getProperties())
        {
            // An own key skipped for its default value does not count as held, so an extra of that
            // name is still written.
            if (prop.name.isNull() || b.has (prop.name))
                continue;
            b.key (prop.name);
            b.value (prop.value);
        }
    }
}

template <typename B> void writeFxList (B& b, const std::vector<SongFx>& fx)
{
    const auto& k = names();
    b.beginArray();
    for (const auto& e : fx)
    {
        b.beginObject();
        // An entry carries either its type or its id, not both: "faustfx" is implied by the
        // presence of id, and for other types the id is not written. The master list in writeSong
        // has a different layout.
        if (e.type != "faustfx")
        {
            b.key (k.type);
            b.value (e.type);
        }
        else
        {
            b.key (k.id);
            b.value (e.id);
        }
        if (e.preset.isNotEmpty())
        {
            b.key (k.preset);
            b.value (e.preset);
        }
        if (e.bypass)
        {
            b.key (k.bypass);
            b.value (true);
        }
        if (! e.params.empty())
        {
            b.key (k.params);
            writeParams (b, e.params);
        }
        b.endObject();
    }
    b.endArray();
}

template <typename B> void writeAutomation (B& b, const std::vector<SongAuto>& lanes)
{
    const auto& k = names();
    b.beginArray();
    for (const auto& lane : lanes)
    {
        b.beginObject();
        b.key (k.target);
        b.value (lane.target);
        // Written even for a lane without points, which then holds an empty array.
        b.key (k.points);
        b.beginArray();
        for (const auto& p : lane.points)
        {
            b.beginObject();
            b.key (k.beat); b.value (p.beat);
            b.key (k.v); b.value (p.v);
            // Here a curve of 0 is the one left out; in the tempo map it is 1.
            if (p.curve != 0)
            {
                b.key (k.curve);
                b.value (p.curve);
            }
            b.endObject();
        }
        b.endArray();
        b.endObject();
    }
    b.endArray();
}

template <typename B> void writeTrack (B& b, const SongTrack& tr)
{
    const auto& k = names();
    b.beginObject();
    b.key (k.name);
    b.value (tr.name);

    b.key (k.source);
    b.beginObject();
    b.key (k.kind);
    b.value (tr.source.kind);
    // The key for the source's id depends on its kind: "sample" gives kit, "vst3" gives plugin,
    // and any other kind gives id.
    b.key (tr.source.kind == "sample" ? k.kit : tr.source.kind == "vst3" ? k.plugin : k.id);
    b.value (tr.source.id);
    if (tr.source.preset.isNotEmpty())
    {
        b.key (k.preset);
        b.value (tr.source.preset);
    }
    if (! tr.source.params.empty())
    {
        b.key (k.params);
        writeParams (b, tr.source.params);
    }
    b.endObject();

    b.key (k.gainDb); b.value (tr.gainDb);
    b.key (k.pan); b.value (tr.pan);
    // Flags are written only when set, so a missing key stands for false.
    if (tr.muted) { b.key (k.muted); b.value (true); }
    if (tr.locked) { b.key (k.locked); b.value (true); }
    if (tr.color.isNotEmpty()) { b.key (k.color); b.value (tr.color); }

    if (! tr.audioClips.empty())
    {
        b.key (k.audioClips);
        b.beginArray();
        for (const auto& c : tr.audioClips)
        {
            b.beginObject();
            b.key (k.file); b.value (c.file);
            b.key (k.startBeat); b.value (c.startBeat);
            // Lengths, tempo and fades are written only when positive, so zero and negative values
            // both vanish. Offset and gain are compared with zero instead, and keep negative
            // values.
            if (c.lengthBeats > 0) { b.key (k.lengthBeats); b.value (c.lengthBeats); }
            if (c.offsetSec != 0) { b.key (k.offsetSec); b.value (c.offsetSec); }
            if (c.gainDb != 0) { b.key (k.gainDb); b.value (c.gainDb); }
            if (c.sourceBpm > 0) { b.key (k.sourceBpm); b.value (c.sourceBpm); }
            if (c.stretch.isNotEmpty()) { b.key (k.stretch); b.value (c.stretch); }
            if (c.fadeInBeats > 0) { b.key (k.fadeInBeats); b.value (c.fadeInBeats); }
            if (c.fadeOutBeats > 0) { b.key (k.fadeOutBeats); b.value (c.fadeOutBeats); }
            if (c.fadeCurve.isNotEmpty()) { b.key (k.fadeCurve); b.value (c.fadeCurve); }
            // Unlike the other flags this one is on by default, so only false is written.
            if (! c.crossfade) { b.key (k.crossfade); b.value (false); }
            // The tuning may have any shape; it is passed through as it is, and void means there
            // is none.
            if (! c.tuning.isVoid()) { b.key (k.tuning); b.value (c.tuning); }
            b.endObject();
        }
        b.endArray();
    }

    if (! tr.fx.empty())
    {
        b.key (k.fx);
        writeFxList (b, tr.fx);
    }

    if (! tr.sends.empty())
    {
        b.key (k.sends);
        b.beginArray();
        for (const auto& s : tr.sends)
        {
            b.beginObject();
            b.key (k.bus); b.value (s.bus);
            b.key (k.gainDb); b.value (s.gainDb);
            b.endObject();
        }
        b.endArray();
    }

    if (! tr.automation.empty())
    {
        b.key (k.automation);
        writeAutomation (b, tr.automation);
    }

    // Written even when empty, unlike the lists around it.
    b.key (k.notes);
    b.beginArray();
    for (const auto& n : tr.notes)
        writeNote (b, n, true);
    b.endArray();

    if (! tr.slots.empty())
    {
        b.key (k.slots);
        b.beginArray();
        for (const auto& s : tr.slots)
        {
            // An absent slot is written as null so the ones after it keep their positions:
            // present, absent, present gives an object, null, an object.
            if (! s.present)
            {
                b.null();
                continue;
            }

            b.beginObject();
            if (s.name.isNotEmpty()) { b.key (k.name); b.value (s.name); }
            b.key (k.lengthBeats); b.value (s.lengthBeats);
            // Offset, source tempo and stretch belong to the audio file and are written only when
            // there is one.
            if (s.audioFile.isNotEmpty())
            {
                b.key (k.audioFile); b.value (s.audioFile);
                if (s.offsetSec != 0) { b.key (k.offsetSec); b.value (s.offsetSec); }
                if (s.sourceBpm > 0) { b.key (k.sourceBpm); b.value (s.sourceBpm); }
                if (s.stretch.isNotEmpty()) { b.key (k.stretch); b.value (s.stretch); }
            }
            if (s.follow.isNotEmpty()) { b.key (k.follow); b.value (s.follow); }
            // A chance of 1 or more is the default and is left out.
            if (s.followChance < 1) { b.key (k.followChance); b.value (s.followChance); }
            b.key (k.notes);
            b.beginArray();
            for (const auto& n : s.notes)
                writeNote (b, n, false);
            b.endArray();
            b.endObject();
        }
        b.endArray();
    }

    // The name decides: an amount without a groove name is not written.
    if (tr.groove.name.isNotEmpty())
    {
        b.key (k.groove);
        b.beginObject();
        b.key (k.name); b.value (tr.groove.name);
        b.key (k.amount); b.value (tr.groove.amount);
        b.endObject();
    }

    // Stays last, after all of the track's own keys, for the check in writeExtras to work.
    writeExtras (b, tr.extras);
    b.endObject();
}

template <typename B> void writeSong (B& b, const Song& s)
{
    const auto& k = names();

    // Buses, sends and automation lanes need the second format version.
    bool needsV2 = ! s.buses.empty() || ! s.automation.empty();
    for (const auto& t : s.tracks)
        needsV2 = needsV2 || ! t.sends.empty() || ! t.automation.empty();

    b.beginObject();
    b.key (k.version);
    // A song of version 1 with a bus is written as 2. Without such features, 0 or 1 gives 1 and a
    // higher number is kept, so 3 stays 3.
    b.value (needsV2 ? 2 : (s.version < 2 ? 1 : s.version));
    b.key (k.bpm);
    b.value (s.bpm);
    if (s.key.isNotEmpty())
    {
        b.key (k.key);
        b.value (s.key);
    }
    b.key (k.lengthBars);
    b.value (s.lengthBars);
    b.key (k.masterGainDb);
    b.value (s.masterGainDb);

    // An amount of 0.5 or less counts as no swing, and the grid is then left out too.
    if (s.swing.amount > 0.5)
    {
        b.key (k.swing);
        b.beginObject();
        b.key (k.grid); b.value (s.swing.grid);
        b.key (k.amount); b.value (s.swing.amount);
        b.endObject();
    }

    if (! s.tempoMap.empty())
    {
        b.key (k.tempoMap);
        b.beginArray();
        for (const auto& p : s.tempoMap)
        {
            b.beginObject();
            b.key (k.bar); b.value (p.bar);
            b.key (k.bpm); b.value (p.bpm);
            // A curve of 1 is the default of a tempo point.
            if (p.curve != 1) { b.key (k.curve); b.value (p.curve); }
            b.endObject();
        }
        b.endArray();
    }

    if (! s.meterMap.empty())
    {
        b.key (k.meterMap);
        b.beginArray();
        for (const auto& m : s.meterMap)
        {
            b.beginObject();
            b.key (k.bar); b.value (m.bar);
            b.key (k.num); b.value (m.num);
            b.key (k.den); b.value (m.den);
            b.endObject();
        }
        b.endArray();
    }

    if (! s.sections.empty())
    {
        b.key (k.sections);
        b.beginArray();
        for (const auto& sec : s.sections)
        {
            b.beginObject();
            b.key (k.name); b.value (sec.name);
            b.key (k.startBar); b.value (sec.startBar);
            b.endObject();
        }
        b.endArray();
    }

    if (! s.provenance.isVoid())
    {
        b.key (k.provenance);
        b.value (s.provenance);
    }

    if (! s.loop.isVoid())
    {
        b.key (k.loopKey);
        b.value (s.loop);
    }

    if (! s.midiMap.empty())
    {
        b.key (k.midiMap);
        b.beginArray();
        for (const auto& m : s.midiMap)
        {
            b.beginObject();
            b.key (k.cc); b.value (m.cc);
            b.key (k.track); b.value (m.track);
            b.key (k.param); b.value (m.param);
            b.endObject();
        }
        b.endArray();
    }

    if (! s.master.empty())
    {
        b.key (k.master);
        b.beginArray();
        for (const auto& e : s.master)
        {
            const bool faust = e.type == "faustfx";
            b.beginObject();
            b.key (k.type);
            // Type is always written here. "faustfx" with the id "master_limiter" gives type
            // "limiter" plus that id; with another id it gives "faustfx" plus the id; any other
            // type is written unchanged, without an id.
            b.value (! faust ? e.type : juce::String (e.id == "master_limiter" ? "limiter" : "faustfx"));
            if (faust) { b.key (k.id); b.value (e.id); }
            if (e.preset.isNotEmpty()) { b.key (k.preset); b.value (e.preset); }
            if (e.bypass) { b.key (k.bypass); b.value (true); }
            // Written for each master entry even without parameters, unlike in writeFxList.
            b.key (k.params);
            writeParams (b, e.params);
            b.endObject();
        }
        b.endArray();
    }

    if (! s.buses.empty())
    {
        b.key (k.buses);
        b.beginArray();
        for (const auto& bus : s.buses)
        {
            b.beginObject();
            b.key (k.id); b.value (bus.id);
            b.key (k.gainDb); b.value (bus.gainDb);
            if (! bus.fx.empty())
            {
                b.key (k.fx);
                writeFxList (b, bus.fx);
            }
            b.endObject();
        }
        b.endArray();
    }

    if (! s.automation.empty())
    {
        b.key (k.automation);
        writeAutomation (b, s.automation);
    }

    b.key (k.tracks);
    b.beginArray();
    for (const auto& t : s.tracks)
        writeTrack (b, t);
    b.endArray();

    if (! s.scenes.isEmpty())
    {
        b.key (k.scenes);
        b.beginArray();
        // Scenes are plain names in memory, but each becomes an object with a name key in the
        // file.
        for (const auto& name : s.scenes)
        {
            b.beginObject();
            b.key (k.name);
            b.value (name);
            b.endObject();
        }
        b.endArray();
    }

    // Last for the same reason as in writeTrack: the song's own keys take precedence over extras
    // of the same name.
    writeExtras (b, s.extras);
    b.endObject();
}
} // namespace

juce::var songToVar (const Song& song)
{
    VarBuilder b;
    writeSong (b, song);
    return b.result;
}

juce::String songToJsonText (const Song& song)
{
    // Goes through the UTF-8 writer, so both text functions share one output. The length is passed
    // as an int, which bounds the text to 2^31 - 1 bytes.
    const auto text = songToJsonUtf8 (song);
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

std::string songToJsonUtf8 (const Song& song)
{
    TextBuilder b;
    writeSong (b, song);
    // out is a member of b rather than a local variable, so without the move the whole text would
    // be copied.
    return std::move (b.out);
}

// Uses the same list writer as the song, with no object around it, so the array itself becomes the
// result. An empty list gives an empty array, not void.
juce::var fxListToVar (const std::vector<SongFx>& fx)
{
    VarBuilder b;
    writeFxList (b, fx);
    return b.result;
}

// Gives the lanes in the same layout as the automation key of a song or track.
juce::var automationToVar (const std::vector<SongAuto>& lanes)
{
    VarBuilder b;
    writeAutomation (b, lanes);
    return b.result;
}

} // namespace veskdaw
