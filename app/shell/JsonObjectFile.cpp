/*
 * Both read and update go through load and parse, which turn whatever the file holds into an
 * object plus a damaged flag; read reports the flag, update acts on it before writing.
 */
#include "JsonObjectFile.h"

#include <song/AtomicFile.h>
#include <song/SongJson.h>

namespace veskdaw::objectfile
{
namespace
{
// Valid JSON that is not an object, such as [1, 2], counts as damaged too.
juce::DynamicObject::Ptr parse (const juce::MemoryBlock& bytes, bool& damaged)
{
    damaged = false;
    if (bytes.isEmpty())
        return new juce::DynamicObject();
    // The returned Ptr takes its own reference, so the object outlives v.
    juce::var v;
    if (parseJsonText (static_cast<const char*> (bytes.getData()), bytes.getSize(), v))
        if (auto* o = v.getDynamicObject())
            return o;
    // White space only is as good as empty.
    damaged = ! juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize())
                    .trim().isEmpty();
    return new juce::DynamicObject();
}

juce::MemoryBlock load (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.existsAsFile())
        file.loadFileAsData (bytes);
    return bytes;
}
} // namespace

juce::DynamicObject::Ptr read (const juce::File& file, bool* damaged)
{
    bool bad = false;
    auto o = parse (load (file), bad);
    if (damaged != nullptr)
        *damaged = bad;
    return o;
}

juce::String text (juce::DynamicObject::Ptr object)
{
    return toJsonText (juce::var (object.get()), false) + "\r\n";
}

bool update (const juce::File& file, const std::function<void (juce::DynamicObject&)>& change)
{
    // Kept for the copy below, so what is set aside is exactly what was parsed.
    const auto bytes = load (file);
    bool damaged = false;
    auto object = parse (bytes, damaged);
    if (damaged)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
        if (! writeFileAtomically (aside, bytes.getData(), bytes.getSize()))
            return false; // never replace what could not be kept
    }
    // After damage this starts from an empty object, so the new file holds only what change sets.
    change (*object);
    return writeTextAtomically (file, text (object));
}

} // namespace veskdaw::objectfile
