#pragma once
// A small read-only JSON document used by the song reader: the whole text is
// parsed once into an arena of nodes, and the reader walks it without making
// framework values for every note. Parts that must stay opaque (unknown keys,
// provenance, tuning) are turned into juce::var on demand.
//
// The grammar is the framework reader's, slightly widened where that reader
// is unsound: the top level must be an object or an array (text after it is
// ignored), strings may also use single quotes as values, "\a" and unknown
// escapes are accepted, surrogate pairs are joined, invalid UTF-8 becomes
// U+FFFD, integers too large for 64 bits are read as doubles, and nesting is
// limited so that hostile text cannot exhaust the stack.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace veskdaw::json
{

enum class Type : uint8_t { Null, Bool, Int, Double, String, Array, Object };

struct Node
{
    const char* keyData = nullptr; // member name when the parent is an object
    union
    {
        const char* textData = nullptr; // Type::String
        int64_t intValue;               // Type::Int
        double doubleValue;             // Type::Double
    };
    uint32_t keyLength = 0;
    uint32_t textLength = 0;
    uint32_t next = 0;  // next sibling (0: none; the root is never a sibling)
    uint32_t first = 0; // first child of an array or object (0: none)
    uint32_t count = 0; // number of children
    Type type = Type::Null;
    bool boolValue = false;

    std::string_view key() const { return { keyData, keyLength }; }
    std::string_view text() const { return { textData, textLength }; }
    double number() const { return type == Type::Int ? (double) intValue : doubleValue; }
};

class Document
{
public:
    // Parses UTF-8 text. False on a syntax error or when the text holds no
    // value at all (empty or white space only). Unless `copyText` is set the
    // text must outlive the document (its strings point into it).
    bool parse (const char* utf8, size_t numBytes, int maxDepth, bool copyText = true);

    // Why the last parse failed: the reason, the member it was in
    // ("tracks[2].name") and the byte offset. Empty after a success.
    const juce::String& lastError() const { return error; }

    const Node& node (uint32_t i) const { return nodes[i]; }
    bool empty() const { return nodes.empty(); }

    // Member of an object by name; of repeated names the last one counts.
    // Returns 0 when absent or when `object` is not an object.
    uint32_t find (uint32_t object, std::string_view name) const;

    juce::var toVar (uint32_t i) const;
    double toDouble (uint32_t i) const;
    int toInt (uint32_t i) const;
    bool toBool (uint32_t i) const;
    juce::String toString (uint32_t i) const;

    static juce::String makeString (std::string_view utf8)
    {
        return utf8.empty() ? juce::String()
                            : juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

private:
    struct Parser;
    std::vector<Node> nodes;
    std::deque<std::string> decoded; // strings that needed unescaping
    std::string source;              // own copy of the text (string views point into it)
    juce::String error;
};

// Conversions with the framework's meaning, minus its undefined corners:
// doubles out of the int range are held at its ends, NaN gives 0.
int doubleToInt (double v);
float doubleToFloat (double v);
int varToInt (const juce::var& v);
juce::String varToString (const juce::var& v);

} // namespace veskdaw::json
