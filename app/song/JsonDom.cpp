/*
 * Parses JSON text into one flat vector of nodes linked by index, then converts single nodes to
 * numbers, text or framework values on request. Document::parse clears the old state, checks the
 * first character, makes the root as node 0 and runs a recursive-descent Parser that fills the
 * vector. String nodes hold no text of their own: they point into the source text, or into the
 * decoded list when escapes or non-ASCII bytes had to be rewritten. Because the root is node 0 and
 * is nobody's child, index 0 doubles as "none" in the links and in find.
 */
#include "JsonDom.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace veskdaw::json
{

namespace
{

// Packs six bits into each continuation byte: U+00E9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29). The range is not checked here; the callers pass at most U+10FFFF, the largest value a
// surrogate pair can give.
void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
        out.push_back ((char) c);
    else if (c < 0x800)
    {
        out.push_back ((char) (0xc0 | (c >> 6)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
    else if (c < 0x10000)
    {
        out.push_back ((char) (0xe0 | (c >> 12)));
        out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
    else
    {
        out.push_back ((char) (0xf0 | (c >> 18)));
        out.push_back ((char) (0x80 | ((c >> 12) & 0x3f)));
        out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
}

constexpr uint32_t replacementChar = 0xfffd;

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when invalid.
int validUtf8Length (const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    int n;
    uint32_t cp;

    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
    // character.
    if (c >= 0xc2 && c <= 0xdf) { n = 2; cp = c & 0x1f; }
    else if (c >= 0xe0 && c <= 0xef) { n = 3; cp = c & 0x0f; }
    else if (c >= 0xf0 && c <= 0xf4) { n = 4; cp = c & 0x07; }
    else return 0;

    // A sequence cut off by the end of the text is invalid; testing this first keeps the loop
    // below inside the buffer.
    if (end - p < n)
        return 0;

    for (int i = 1; i < n; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3f);
    }

    // Refuses what has the right byte pattern but is no character: overlong forms, values above
    // U+10FFFF and encoded surrogates such as ED A0 80 (U+D800).
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff))
        || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;

    return n;
}

int hexValue (unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// The cursor and the error state of one parse. Each parse method returns false on failure and its
// callers pass that straight up, adding their place to failPath on the way. Nodes are handed
// around as indexes, since adding a node can move the whole vector and leave a Node reference
// dangling.
struct Document::Parser
{
    Document& doc;
    const unsigned char* p;
    const unsigned char* end;
    int maxDepth;
    bool failed = false;
    const char* reason = nullptr;       // why it failed (a syntax error unless set)
    const unsigned char* failedAt = nullptr;
    std::vector<std::string> failPath;  // member names and indexes, innermost first

    // A NUL byte ends the text just as `end` does.
    bool atEnd() const { return p >= end || *p == 0; }
    // Gives 0 at the end, which equals no punctuation mark, so callers can compare without a
    // bounds check of their own.
    unsigned char peek() const { return atEnd() ? 0 : *p; }

    void skipSpace()
    {
        while (p < end)
        {
            const unsigned char c = *p;

            if (c == ' ')
            {
#if defined(__SSE2__)
                // Indentation comes in runs of blanks: measure the run sixteen
                // bytes at a time (a single blank, as after ":", is just stepped over).
                if (end - p >= 16 && p[1] == ' ')
                {
                    const __m128i chunk = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
                    // One bit per byte, set for a blank. The lowest zero bit is the first other
                    // character: four blanks and then a quote give ...01111, and counting the
                    // trailing zeros of the inverse yields 4.
                    const auto blanks = (unsigned) _mm_movemask_epi8 (_mm_cmpeq_epi8 (chunk, _mm_set1_epi8 (' ')));
                    p += blanks == 0xffffu ? 16 : __builtin_ctz (~blanks);
                    continue;
                }
#endif
                ++p;
                continue;
            }

            // Tab, line feed, vertical tab, form feed and carriage return.
            if (c >= 9 && c <= 13)
            {
                ++p;
                continue;
            }

            return;
        }
    }

    // Keeps the reason and position of the first failure only, so a later call while unwinding
    // cannot hide where it began. Returning false lets callers write `return fail()`.
    bool fail (const char* why = nullptr)
    {
        if (! failed)
        {
            reason = why;
            failedAt = p;
        }
        failed = true;
        return false;
    }

    // May reallocate the vector: take references to nodes after this call, not before it.
    uint32_t newNode (Type t)
    {
        doc.nodes.emplace_back();
        doc.nodes.back().type = t;
        return (uint32_t) (doc.nodes.size() - 1);
    }

    // Reads a string whose opening quote has been consumed.
    inline bool parseString (unsigned char quote, std::string_view& out)
    {
        const unsigned char* start = p;

        // Fast path: plain ASCII up to the closing quote.
        bool stopped = false;
#if defined(__SSE2__)
        // Whole chunks only, so the load never reads past `end`; the byte loop below deals with
        // the last 15 bytes or fewer.
        while (end - p >= 16)
        {
            // Bytes that end the plain run: the quote, a backslash, control
            // characters and every byte from 0x80 up (negative as signed).
            const __m128i chunk = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
            const __m128i stop = _mm_or_si128 (
                _mm_or_si128 (_mm_cmpeq_epi8 (chunk, _mm_set1_epi8 ((char) quote)),
                              _mm_cmpeq_epi8 (chunk, _mm_set1_epi8 ('\\'))),
                _mm_cmplt_epi8 (chunk, _mm_set1_epi8 (0x20)));
            const auto mask = (unsigned) _mm_movemask_epi8 (stop);

            if (mask != 0)
            {
                // The lowest set bit is the first byte that ends the run.
                p += __builtin_ctz (mask);
                stopped = true;
                break;
            }

            p += 16;
        }
#endif
        if (! stopped)
            while (p < end && *p != quote && *p != '\\' && *p >= 0x20 && *p < 0x80)
                ++p;

        // Nothing needed rewriting, so the result is a view of the text itself, without a copy.
        // This is why the text has to stay in place as long as the nodes do.
        if (p < end && *p == quote)
        {
            out = std::string_view ((const char*) start, (size_t) (p - start));
            ++p;
            return true;
        }

        return parseStringSlow (quote, start, out);
    }

    // Escapes, non-ASCII text or errors: decoded into a string of its own.
    bool parseStringSlow (unsigned char quote, const unsigned char* start, std::string_view& out)
    {
        // Starts with the plain part the fast path has already scanned; p stands on the byte that
        // stopped it.
        std::string s ((const char*) start, (size_t) (p - start));
        uint32_t pendingHigh = 0; // a high surrogate waiting for its partner

        auto flushHigh = [&]
        {
            if (pendingHigh != 0)
            {
                appendUtf8 (s, replacementChar);
                pendingHigh = 0;
            }
        };

        for (;;)
        {
            if (atEnd())
                return fail(); // unterminated string

            const unsigned char c = *p;

            if (c == quote)
            {
                ++p;
                break;
            }

            if (c == '\\')
            {
                ++p;

                if (atEnd())
                    return fail();

                const unsigned char e = *p++;
                // An escape that the switch does not translate keeps this value, the character
                // itself.
                uint32_t cp = e;

                switch (e)
                {
                    case 'a': cp = '\a'; break;
                    case 'b': cp = '\b'; break;
                    case 'f': cp = '\f'; break;
                    case 'n': cp = '\n'; break;
                    case 'r': cp = '\r'; break;
                    case 't': cp = '\t'; break;
                    case 'u':
                    {
                        cp = 0;

                        for (int i = 0; i < 4; ++i)
                        {
                            const int h = p < end ? hexValue (*p) : -1;

                            if (h < 0)
                                return fail();

                            cp = (cp << 4) | (uint32_t) h;
                            ++p;
                        }

                        if (cp == 0)
                            return fail ("a \\u0000 character"); // the framework's strings cannot hold NUL

                        if (cp >= 0xd800 && cp <= 0xdbff)
                        {
                            // Two high surrogates in a row: the earlier one can no longer find a
                            // partner and is replaced before the new one is stored.
                            flushHigh();
                            pendingHigh = cp;
                            // Goes on with the outer loop, past the flushHigh below, which would
                            // discard the half just stored.
                            continue;
                        }

                        if (cp >= 0xdc00 && cp <= 0xdfff)
                        {
                            if (pendingHigh != 0)
                            {
                                cp = 0x10000 + ((pendingHigh - 0xd800) << 10) + (cp - 0xdc00);
                                pendingHigh = 0;
                            }
                            else
                            {
                                cp = replacementChar;
                            }
                        }
                        break;
                    }
                    default:
                        if (e >= 0x80)
                        {
                            // Only the backslash is dropped. The byte is read again by the loop,
                            // so it passes the same UTF-8 check as unescaped text.
                            --p; // an escaped multi-byte character: take it as it is
                            flushHigh();
                            continue;
                        }
                        break; // '"', '\'', '\\', '/' and unknown escapes stand for themselves
                }

                flushHigh();
                appendUtf8 (s, cp);
                continue;
            }

            flushHigh();

            // Control characters other than NUL arrive here too and are kept, so a raw tab or line
            // break inside a string is accepted.
            if (c < 0x80)
            {
                s.push_back ((char) c);
                ++p;
                continue;
            }

            const int n = validUtf8Length (p, end);

            if (n == 0)
            {
                // Only one byte is skipped, so reading resumes at the next possible start; each
                // bad byte gives its own U+FFFD.
                appendUtf8 (s, replacementChar);
                ++p;
            }
            else
            {
                s.append ((const char*) p, (size_t) n);
                p += n;
            }
        }

        flushHigh();
        // The list is a deque because adding at its end leaves the existing strings where they
        // are. In a vector, growth would move them and the views held by earlier nodes could
        // dangle.
        doc.decoded.push_back (std::move (s));
        out = doc.decoded.back();
        return true;
    }

    // One pass over the number. Integers of up to 18 digits and plain
    // decimals of up to 15 digits are made here (the decimal as its digits
    // divided by an exact power of ten, which is correctly rounded because
    // both operands are exact doubles); anything else goes to the full
    // conversion.
    bool parseNumber (uint32_t idx, bool negative)
    {
        // Indexed by the number of decimals, which is at most 15 wherever the table is used.
        static const double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15 };
        const unsigned char* start = p;
        uint64_t mantissa = 0; // wraps for very long numbers, which are then not taken from it
        bool point = false, exponent = false;
        long decimals = 0;

        // The unsigned cast turns bytes below '0' into huge values, so one comparison tests both
        // ends of the range.
        while (p < end && (unsigned) (*p - '0') < 10u)
            mantissa = mantissa * 10 + (uint64_t) (*p++ - '0');

        const long intDigits = p - start;

        if (p < end && *p == '.')
        {
            point = true;
            const unsigned char* fraction = ++p;
            while (p < end && (unsigned) (*p - '0') < 10u)
                mantissa = mantissa * 10 + (uint64_t) (*p++ - '0');
            decimals = p - fraction;
        }

        if (p < end && (*p == 'e' || *p == 'E'))
        {
            exponent = true;
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
        }

        // Counts all digits, leading zeros included. 99 stands for "too many" and rules out both
        // short paths; up to 18 digits the mantissa cannot have wrapped and fits an int64.
        const int significant = intDigits + decimals <= 18 ? (int) (intDigits + decimals) : 99;

        // This reference stays valid because nothing in this method adds a node.
        Node& n = doc.nodes[idx];

        // The spelling decides the type: 2 is an Int, while 2.0 and 2e0 are Doubles.
        if (! point && ! exponent)
        {
            if (significant <= 18)
            {
                n.type = Type::Int;
                n.intValue = negative ? -(int64_t) mantissa : (int64_t) mantissa;
                return true;
            }

            // 19 digits or more: an int64 when it fits, else a double.
            uint64_t v = 0;
            bool overflow = false;

            for (auto q = start; q < p && ! overflow; ++q)
            {
                const uint64_t d = (uint64_t) (*q - '0');
                // Asks whether v * 10 + d would pass the int64 maximum without computing it. With
                // v = 922337203685477580, d = 7 gives a limit equal to v and passes; d = 8 gives a
                // limit one lower and counts as overflow. The sign is not considered, so
                // -9223372036854775808 becomes a Double.
                if (v > (uint64_t) (std::numeric_limits<int64_t>::max() - (int64_t) d) / 10)
                    overflow = true;
                else
                    v = v * 10 + d;
            }

            if (! overflow)
            {
                n.type = Type::Int;
                n.intValue = negative ? -(int64_t) v : (int64_t) v;
                return true;
            }
        }
        else if (! exponent && significant <= 15)
        {
            // For 12.50 the mantissa is 1250 with 2 decimals: 1250 / 100 = 12.5.
            const double d = (double) mantissa / powers[decimals];
            n.type = Type::Double;
            n.doubleValue = negative ? -d : d;
            return true;
        }

        double d = 0.0;
        // The minus sign was consumed by parseValue, so the conversion sees the magnitude only and
        // the sign is put back below.
        auto res = std::from_chars ((const char*) start, (const char*) p, d);

        if (res.ec == std::errc::result_out_of_range)
        {
            // Too large becomes infinite and too small zero, as strtod does.
            bool tiny = false;
            for (auto q = start; q < p; ++q)
                if (*q == 'e' || *q == 'E')
                    tiny = q + 1 < p && q[1] == '-';
            d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        }
        else if (res.ec != std::errc())
        {
            return fail();
        }

        Node& m = doc.nodes[idx];
        m.type = Type::Double;
        m.doubleValue = negative ? -d : d;
        return true;
    }

    // Fills a node the caller has already made. `depth` is the level of the enclosing container;
    // only objects and arrays go one deeper.
    bool parseValue (uint32_t idx, int depth)
    {
        skipSpace();

        if (atEnd())
            return fail();

        const unsigned char c = *p++;

        switch (c)
        {
            case '{': return parseObject (idx, depth + 1);
            case '[': return parseArray (idx, depth + 1);
            case '"':
            case '\'':
            {
                std::string_view s;
                if (! parseString (c, s))
                    return false;
                // Looked up again by index and filled in field by field, which leaves the member
                // name stored by parseObject intact.
                Node& n = doc.nodes[idx];
                n.type = Type::String;
                n.textData = s.data();
                n.textLength = (uint32_t) s.size();
                return true;
            }
            case '-':
                // Blanks between the minus sign and the digits are accepted. A digit must follow,
                // so -.5 fails.
                skipSpace();
                if (p >= end || *p < '0' || *p > '9')
                    return fail();
                return parseNumber (idx, true);
            case 't':
                // What comes after the word is not looked at here; in "truex" the x fails in the
                // container, which expects a comma or its closing bracket.
                if (end - p >= 3 && p[0] == 'r' && p[1] == 'u' && p[2] == 'e')
                {
                    p += 3;
                    doc.nodes[idx].type = Type::Bool;
                    doc.nodes[idx].boolValue = true;
                    return true;
                }
                return fail();
            case 'f':
                if (end - p >= 4 && p[0] == 'a' && p[1] == 'l' && p[2] == 's' && p[3] == 'e')
                {
                    p += 4;
                    doc.nodes[idx].type = Type::Bool;
                    doc.nodes[idx].boolValue = false;
                    return true;
                }
                return fail();
            case 'n':
                if (end - p >= 3 && p[0] == 'u' && p[1] == 'l' && p[2] == 'l')
                {
                    p += 3;
                    doc.nodes[idx].type = Type::Null;
                    return true;
                }
                return fail();
            default:
                if (c >= '0' && c <= '9')
                {
                    // Steps back because parseNumber has to see the first digit as well.
                    --p;
                    return parseNumber (idx, false);
                }
                return fail();
        }
    }

    // Called with the opening bracket consumed. Children are chained through `next` because their
    // own descendants sit between them in the vector: in [[1],2] the inner array is node 1, its 1
    // is node 2, and the 2 is node 3, so node 1 links to node 3.
    bool parseArray (uint32_t idx, int depth)
    {
        // Checked before any child is read, so the recursion never goes deeper than maxDepth
        // containers. The root counts as depth 1.
        if (depth > maxDepth)
            return fail ("nesting too deep");

        doc.nodes[idx].type = Type::Array;
        uint32_t last = 0, count = 0;

        for (;;)
        {
            skipSpace();

            // Tested on every round, so both an empty array and a comma before the bracket are
            // accepted: [1,] has one item.
            if (peek() == ']')
            {
                ++p;
                break;
            }

            if (atEnd())
                return fail();

            const uint32_t child = newNode (Type::Null);

            if (! parseValue (child, depth))
            {
                // Added while the recursion unwinds, so the innermost step comes first; parse
                // reverses the order.
                failPath.push_back ("[" + std::to_string (count) + "]");
                return false;
            }

            // Zero means no child yet, as a child's index is at least 1.
            if (last == 0)
                doc.nodes[idx].first = child;
            else
                doc.nodes[last].next = child;

            last = child;
            ++count;

            skipSpace();

            if (peek() == ',') { ++p; continue; }
            if (peek() == ']') { ++p; break; }
            return fail();
        }

        doc.nodes[idx].count = count;
        return true;
    }

    // Works like parseArray, with a name in front of each value. A repeated name gets a node of
    // its own and is counted; which one wins is settled by the readers.
    bool parseObject (uint32_t idx, int depth)
    {
        if (depth > maxDepth)
            return fail ("nesting too deep");

        doc.nodes[idx].type = Type::Object;
        uint32_t last = 0, count = 0;

        for (;;)
        {
            skipSpace();

            if (atEnd())
                return fail();

            unsigned char c = *p++;

            // Closes an empty object, and one whose last member is followed by a comma.
            if (c == '}')
                break;

            // Names take double quotes only, unlike values.
            if (c != '"')
                return fail();

            std::string_view key;

            if (! parseString ('"', key))
                return false;

            skipSpace();

            if (peek() != ':')
                return fail();

            ++p;

            const uint32_t child = newNode (Type::Null);
            // Set before the value is parsed, through the index, because parseValue may grow the
            // vector.
            doc.nodes[child].keyData = key.data();
            doc.nodes[child].keyLength = (uint32_t) key.size();

            if (! parseValue (child, depth))
            {
                failPath.emplace_back (key);
                return false;
            }

            if (last == 0)
                doc.nodes[idx].first = child;
            else
                doc.nodes[last].next = child;

            last = child;
            ++count;

            skipSpace();

            if (peek() == ',') { ++p; continue; }
            if (peek() == '}') { ++p; break; }
            return fail();
        }

        doc.nodes[idx].count = count;
        return true;
    }
};

// Discards the result of the previous parse first, so views and node references taken from it are
// no longer valid.
bool Document::parse (const char* utf8, size_t numBytes, int maxDepth, bool copyText)
{
    error.clear();
    nodes.clear();
    decoded.clear();
    source.clear();

    if (copyText)
    {
        // The copy has to be made before parsing, and utf8 redirected to it, so that the nodes
        // point into the copy and not into the caller's buffer.
        source.assign (utf8, numBytes);
        utf8 = source.data();
    }

    const auto* bytes = (const unsigned char*) utf8;
    Parser parser { *this, bytes, bytes + numBytes, maxDepth, false, nullptr, nullptr, {} };

    // A UTF-8 byte-order mark is skipped.
    if (numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        parser.p += 3;

    parser.skipSpace();

    if (parser.atEnd())
    {
        error = "no JSON value";
        return false;
    }

    const unsigned char c = *parser.p++;

    // A bare number, string or literal is refused even though parseValue could read it.
    if (c != '{' && c != '[')
    {
        error = "not a JSON object or array";
        nodes.clear();
        return false;
    }

    // Rough size guess: one node per 16 bytes of text (capped; the vector
    // grows on its own past that).
    nodes.reserve (std::min<size_t> (numBytes / 16 + 4, size_t (1) << 22));

    // Has to be the first node made: the links and find rely on the root having index 0.
    const uint32_t root = parser.newNode (Type::Null);
    const bool ok = c == '{' ? parser.parseObject (root, 1) : parser.parseArray (root, 1);

    if (! ok)
    {
        // Joins the steps from the outside in, with a dot before names but not before indexes. The
        // steps "name", "[2]" and "tracks" become tracks[2].name.
        std::string where;
        for (auto it = parser.failPath.rbegin(); it != parser.failPath.rend(); ++it)
        {
            if (! where.empty() && (it->empty() || (*it)[0] != '['))
                where.push_back ('.');
            where.append (*it);
        }
        error = juce::String (parser.reason != nullptr ? parser.reason : "syntax error");
        if (! where.empty())
            error << " in \"" << Document::makeString (where) << "\"";
        // Counted from the start of the buffer, so a skipped byte-order mark is included.
        if (parser.failedAt != nullptr)
            error << " at byte " << (juce::int64) (parser.failedAt - bytes);
        // Drops the half-built tree, so empty() is true after a failure.
        nodes.clear();
        decoded.clear();
        return false;
    }

    return true;
}

uint32_t Document::find (uint32_t object, std::string_view name) const
{
    const Node& o = nodes[object];

    if (o.type != Type::Object)
        return 0;

    uint32_t found = 0;

    // Runs through every member without stopping at a match; that is how the last of several equal
    // names wins. The cost grows with the number of members.
    for (uint32_t c = o.first; c != 0; c = nodes[c].next)
        if (nodes[c].key() == name)
            found = c;

    return found;
}

// Converts the whole subtree by recursion, which the depth limit of the parse keeps bounded.
juce::var Document::toVar (uint32_t i) const
{
    const Node& n = nodes[i];

    switch (n.type)
    {
        case Type::Null: return {};
        case Type::Bool: return n.boolValue;
        case Type::Int:
            // Uses the framework's plain int where the value fits: 2147483647 stays an int and
            // 2147483648 becomes an int64.
            if (n.intValue >= std::numeric_limits<int>::min() && n.intValue <= std::numeric_limits<int>::max())
                return (int) n.intValue;
            return (juce::int64) n.intValue;
        case Type::Double: return n.doubleValue;
        case Type::String: return makeString (n.text());
        case Type::Array:
        {
            juce::Array<juce::var> items;
            items.ensureStorageAllocated ((int) n.count);
            for (uint32_t c = n.first; c != 0; c = nodes[c].next)
                items.add (toVar (c));
            return items;
        }
        case Type::Object:
        {
            // The object is reference counted. Handing it to `result` at once gives it an owner
            // before the members are added.
            auto* obj = new juce::DynamicObject();
            juce::var result (obj);

            for (uint32_t c = n.first; c != 0; c = nodes[c].next)
                if (nodes[c].keyLength != 0) // the framework has no empty names
                    obj->setProperty (juce::Identifier (makeString (nodes[c].key())), toVar (c));

            return result;
        }
    }

    return {};
}

// Never fails: text is read as a number by the framework, and null, arrays and objects give 0.
double Document::toDouble (uint32_t i) const
{
    const Node& n = nodes[i];

    switch (n.type)
    {
        case Type::Int:
        case Type::Double: return n.number();
        case Type::Bool: return n.boolValue ? 1.0 : 0.0;
        case Type::String: return makeString (n.text()).getDoubleValue();
        default: return 0.0;
    }
}

int Document::toInt (uint32_t i) const
{
    const Node& n = nodes[i];

    switch (n.type)
    {
        case Type::Int:
        // Integers pass through double as well, so 3000000000 is held at 2147483647. Values inside
        // the int range are exact as doubles and lose nothing.
        case Type::Double: return doubleToInt (n.number());
        case Type::Bool: return n.boolValue ? 1 : 0;
        case Type::String: return makeString (n.text()).getIntValue();
        default: return 0;
    }
}

bool Document::toBool (uint32_t i) const
{
    const Node& n = nodes[i];

    switch (n.type)
    {
        case Type::Bool: return n.boolValue;
        case Type::Int: return n.intValue != 0;
        case Type::Double: return n.doubleValue != 0.0;
        // Goes through a var so that text follows the framework's own rule for true and false.
        case Type::String: return (bool) toVar (i);
        default: return false;
    }
}

juce::String Document::toString (uint32_t i) const
{
    const Node& n = nodes[i];

    // Strings take the short way, without building a var. For the other types varToString decides,
    // so null, arrays and objects give empty text.
    if (n.type == Type::String)
        return makeString (n.text());

    return varToString (toVar (i));
}

int doubleToInt (double v)
{
    // NaN is tested first because it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan (v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int>::min();
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return (int) v;
}

// Unlike doubleToInt this keeps NaN. Infinities and values beyond the float range are held at the
// largest finite float of the same sign.
float doubleToFloat (double v)
{
    if (std::isnan (v))
        return std::numeric_limits<float>::quiet_NaN();
    if (v > (double) std::numeric_limits<float>::max())
        return std::numeric_limits<float>::max();
    if (v < -(double) std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::max();
    return (float) v;
}

int varToInt (const juce::var& v)
{
    // Only these two kinds can exceed the int range as numbers; the rest, text included, is left
    // to the framework's conversion.
    if (v.isDouble() || v.isInt64())
        return doubleToInt ((double) v);
    return (int) v;
}

juce::String varToString (const juce::var& v)
{
    // Objects and arrays have no useful text (the framework would give an address).
    if (v.isObject() || v.isArray() || v.isVoid() || v.isUndefined())
        return {};
    return v.toString();
}

} // namespace veskdaw::json
