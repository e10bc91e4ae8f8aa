/*
 * Compiles a port-name pattern into a tree of nodes and searches text with it. The parser turns
 * the bytes into alternatives, each a sequence of nodes, and stops at the first error. The matcher
 * walks the tree with continuations: a node tries its possibilities and asks the rest of the
 * pattern whether it can finish from there. Both sides fold bytes to lower case, which is what
 * makes the search ignore case. Steps and recursion depth are counted on the way, and passing
 * either limit throws OverBudget, which search() turns into a result.
 */
#include "PortPattern.h"

#include <bitset>
#include <cctype>
#include <functional>
#include <vector>

namespace veskdaw
{

namespace
{
// One element of a sequence. A Set consumes one byte per repeat and a Group whatever its chosen
// alternative consumes, while Ahead, Bol and Eol only test the position.
struct Node
{
    enum Kind { Set, Group, Ahead, Bol, Eol } kind = Set;
    std::bitset<256> set;                 // Set: the bytes it accepts (lower-cased)
    std::vector<std::vector<Node>> alts;  // Group, Ahead
    bool negate = false;                  // Ahead: (?! ... )
    // A max of -1 means no upper limit; without a quantifier the element occurs exactly once.
    int min = 1, max = 1;
};

using Seq = std::vector<Node>;
// The low cap also keeps parseNumber() far from integer overflow.
constexpr int maxRepeat = 100;
constexpr int maxMatchDepth = 5000; // frames of the matcher's own recursion
// Bounds the parser's recursion. The whole pattern counts as the first level, so seven groups
// inside each other still parse and an eighth is refused.
constexpr int maxNesting = 8;

// Thrown to leave the matcher's whole recursion at once, whatever continuations are pending.
struct OverBudget {};

// Taking an unsigned char keeps negative values, which tolower() does not accept, out of the call.
unsigned char fold (unsigned char c) { return (unsigned char) std::tolower (c); }

struct Parser
{
    const std::string& p;
    size_t i = 0;
    int depth = 0;
    juce::String error;

    // Returns false so that callers can return it directly. Only the first reason is kept, with
    // the position reached by then: "a**" gives "quantifier after a quantifier at 2".
    bool fail (const juce::String& why)
    {
        if (error.isEmpty())
            error = why + " at " + juce::String ((int) i);
        return false;
    }
    bool atEnd() const { return i >= p.size(); }

    // Adds a class to what the set already holds, so "[\d_]" collects both parts. Membership is
    // decided on the raw byte but stored under the folded one: for \w, 'A' sets the bit of 'a'.
    static void addClass (std::bitset<256>& set, char c)
    {
        for (int b = 0; b < 256; ++b)
        {
            const bool digit = b >= '0' && b <= '9';
            const bool word = digit || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
            const bool space = b == ' ' || (b >= '\t' && b <= '\r');
            bool in = false;
            switch (c)
            {
                case 'd': in = digit; break;
                case 'D': in = ! digit; break;
                case 'w': in = word; break;
                case 'W': in = ! word; break;
                case 's': in = space; break;
                case 'S': in = ! space; break;
                default: break;
            }
            if (in)
                set.set ((size_t) fold ((unsigned char) b));
        }
    }

    static bool isClassEscape (char c) { return std::string ("dDwWsS").find (c) != std::string::npos; }

    bool escaped (char& out)
    {
        // after a backslash: a literal character (letters other than the
        // classes would mean something else in other dialects: refused)
        if (atEnd())
            return fail ("trailing backslash");
        const char c = p[i++];
        if (std::isalnum ((unsigned char) c))
        {
            if (c == 't') { out = '\t'; return true; }
            if (c == 'n') { out = '\n'; return true; }
            return fail (juce::String ("unsupported escape \\") + juce::String::charToString ((juce::juce_wchar) (unsigned char) c));
        }
        out = c;
        return true;
    }

    // Expects i just past the '[' and leaves it just past the closing ']'.
    bool parseSet (Node& n)
    {
        n.kind = Node::Set;
        bool negate = false;
        if (! atEnd() && p[i] == '^')
        {
            negate = true;
            ++i;
        }
        // A ']' in first place is a literal, so "[]a]" accepts ']' and 'a'; this holds after '^'
        // too.
        bool first = true;
        while (true)
        {
            if (atEnd())
                return fail ("unclosed [");
            char c = p[i++];
            if (c == ']' && ! first)
                break;
            first = false;
            if (c == '\\')
            {
                if (! atEnd() && isClassEscape (p[i]))
                {
                    addClass (n.set, p[i++]);
                    continue;
                }
                if (! escaped (c))
                    return false;
            }
            char hi = c;
            // A '-' makes a range only when something other than ']' follows it, so "[a-]" accepts
            // 'a' and the hyphen itself.
            if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']')
            {
                ++i;
                hi = p[i++];
                if (hi == '\\' && ! escaped (hi))
                    return false;
                // Compared as unsigned bytes, since plain char may be signed and would put bytes
                // above 127 before the ASCII ones.
                if ((unsigned char) hi < (unsigned char) c)
                    return fail ("range out of order");
            }
            for (int b = (unsigned char) c; b <= (unsigned char) hi; ++b)
                n.set.set ((size_t) fold ((unsigned char) b));
        }
        // Flipping comes last, after every member was stored folded. "[^A]" therefore clears the
        // bit of 'a', and the matcher, which folds the text as well, refuses both cases.
        if (negate)
            n.set.flip();
        return true;
    }

    bool parseNumber (int& out)
    {
        if (atEnd() || ! std::isdigit ((unsigned char) p[i]))
            return fail ("number expected");
        out = 0;
        while (! atEnd() && std::isdigit ((unsigned char) p[i]))
        {
            out = out * 10 + (p[i++] - '0');
            // Checked after every digit, so the value never exceeds 1009 (100 * 10 + 9) before a
            // long number is refused.
            if (out > maxRepeat)
                return fail ("repeat count over " + juce::String (maxRepeat));
        }
        return true;
    }

    // Reads an optional quantifier after an element; finding none is a success that leaves min and
    // max at 1.
    bool parseQuantifier (Node& n)
    {
        if (atEnd())
            return true;
        const char c = p[i];
        if (c != '*' && c != '+' && c != '?' && c != '{')
            return true;
        if (n.kind == Node::Bol || n.kind == Node::Eol || n.kind == Node::Ahead)
            return fail ("quantifier on an assertion");
        ++i;
        if (c == '*') { n.min = 0; n.max = -1; }
        else if (c == '+') { n.min = 1; n.max = -1; }
        else if (c == '?') { n.min = 0; n.max = 1; }
        else
        {
            // "{3}" gives 3 and 3, "{2,}" gives 2 and -1, "{2,5}" gives 2 and 5. A pattern that
            // ends after the comma falls through to the "unclosed {" error.
            if (! parseNumber (n.min))
                return false;
            n.max = n.min;
            if (! atEnd() && p[i] == ',')
            {
                ++i;
                n.max = -1;
                if (! atEnd() && p[i] != '}' && ! parseNumber (n.max))
                    return false;
            }
            if (atEnd() || p[i] != '}')
                return fail ("unclosed {");
            ++i;
            if (n.max >= 0 && n.max < n.min)
                return fail ("repeat range out of order");
        }
        if (! atEnd() && p[i] == '?')
            ++i; // lazy or greedy: the same for a yes/no search
        if (! atEnd() && (p[i] == '*' || p[i] == '+' || p[i] == '?' || p[i] == '{'))
            return fail ("quantifier after a quantifier");
        return true;
    }

    // Reads alternatives up to a ')' or the end and leaves the ')' unread, so the caller decides
    // whether one belongs there. There is at least one alternative, and it may be empty: "a|" also
    // matches nothing at all.
    bool parseAlts (std::vector<Seq>& alts)
    {
        if (++depth > maxNesting)
            return fail ("groups nested deeper than " + juce::String (maxNesting));
        alts.emplace_back();
        while (! atEnd() && p[i] != ')')
        {
            if (p[i] == '|')
            {
                ++i;
                alts.emplace_back();
                continue;
            }
            Node n;
            const char c = p[i++];
            switch (c)
            {
                case '(':
                    n.kind = Node::Group;
                    // Looks two characters ahead for "?:", "?=" or "?!". Other forms, such as
                    // "(?<", are refused instead of being read as something else.
                    if (i + 1 < p.size() && p[i] == '?')
                    {
                        if (p[i + 1] == ':')
                            n.kind = Node::Group;
                        else if (p[i + 1] == '=' || p[i + 1] == '!')
                        {
                            n.kind = Node::Ahead;
                            n.negate = p[i + 1] == '!';
                        }
                        else
                            return fail ("unsupported group");
                        i += 2;
                    }
                    if (! parseAlts (n.alts))
                        return false;
                    if (atEnd())
                        return fail ("unclosed (");
                    ++i;
                    break;
                case '[':
                    if (! parseSet (n))
                        return false;
                    break;
                case '.':
                    // Accepts all 256 byte values, line breaks included.
                    n.set.set();
                    break;
                case '^': n.kind = Node::Bol; break;
                case '$': n.kind = Node::Eol; break;
                case '*': case '+': case '?': case '{':
                    return fail ("nothing to repeat");
                // Without an opening partner these two are literals, whereas a '{' with nothing
                // before it is an error.
                case ']': case '}':
                    n.set.set (fold ((unsigned char) c));
                    break;
                case '\\':
                    if (! atEnd() && isClassEscape (p[i]))
                    {
                        addClass (n.set, p[i++]);
                        break;
                    }
                    {
                        char lit = 0;
                        if (! escaped (lit))
                            return false;
                        n.set.set (fold ((unsigned char) lit));
                    }
                    break;
                default:
                    n.set.set (fold ((unsigned char) c));
                    break;
            }
            if (! parseQuantifier (n))
                return false;
            alts.back().push_back (std::move (n));
        }
        --depth;
        return true;
    }
};

// Backtracking matcher for one search. The counters are mutable so that the const matching methods
// can share them, and the step budget covers all start positions together.
struct Matcher
{
    const unsigned char* text;
    int size;
    mutable long steps;
    mutable int depth = 0;

    using Cont = std::function<bool (int)>;

    void step() const
    {
        if (--steps < 0)
            throw OverBudget();
    }

    // Counts one level of recursion for as long as it lives, so every way out of seq() and
    // repeat() gives the level back.
    struct Frame
    {
        const Matcher& m;
        explicit Frame (const Matcher& owner) : m (owner)
        {
            if (++m.depth > maxMatchDepth)
                throw OverBudget();
        }
        ~Frame() { --m.depth; }
    };

    // Matches s from element k on at pos and calls done with the position behind the last element.
    // A false from done is not final: it sends the nearest earlier element on to its next
    // possibility.
    bool seq (const Seq& s, size_t k, int pos, const Cont& done) const
    {
        step();
        const Frame frame (*this);
        if (k == s.size())
            return done (pos);
        const auto& n = s[k];
        auto next = [&] (int p) { return seq (s, k + 1, p, done); };
        switch (n.kind)
        {
            case Node::Bol: return pos == 0 && next (pos);
            case Node::Eol: return pos == size && next (pos);
            case Node::Ahead:
            {
                // The alternatives get a continuation that accepts at once, since only whether one
                // fits matters. The sequence then goes on from the same pos, so look-ahead
                // consumes nothing; for "(?!x)" it goes on only when x was not found.
                bool found = false;
                for (const auto& alt : n.alts)
                    if (seq (alt, 0, pos, [] (int) { return true; }))
                    {
                        found = true;
                        break;
                    }
                return found != n.negate && next (pos);
            }
            case Node::Set:
            {
                const int most = n.max < 0 ? size - pos : std::min (n.max, size - pos);
                int count = 0;
                while (count < most && n.set.test (fold (text[pos + count])))
                {
                    // Each scanned byte costs a step, so long runs count against the budget as
                    // well.
                    step();
                    ++count;
                }
                // Longest run first, then one byte less each time. For "a*ab" on "aab", a* takes
                // two bytes and the rest fails; with one byte, 'a' and 'b' match the remaining
                // two. With fewer than min bytes found the loop does not run at all.
                for (int c = count; c >= n.min; --c)
                    if (next (pos + c))
                        return true;
                return false;
            }
            case Node::Group: return repeat (n, pos, 0, next);
        }
        return false;
    }

    // Matches a group that has completed count rounds. Another round is tried first, and done is
    // asked only when no further round leads to a match.
    bool repeat (const Node& n, int pos, int count, const Cont& done) const
    {
        step();
        const Frame frame (*this);
        if (n.max < 0 || count < n.max)
            for (const auto& alt : n.alts)
                if (seq (alt, 0, pos, [&] (int p) {
                        // Without this, "(a*)*" would repeat an empty round at the same position
                        // until a limit is hit. Below min an empty round still counts: "(a|){2}"
                        // matches "a" with one round for the letter and one empty.
                        if (p == pos && count >= n.min)
                            return false; // an empty round changes nothing
                        return repeat (n, p, count + 1, done);
                    }))
                    return true;
        return count >= n.min && done (pos);
    }
};
} // namespace

struct PortPattern::Impl
{
    Seq top;
};

// These are defaulted here, where Impl is complete, because unique_ptr needs the full type to
// delete it.
PortPattern::PortPattern() = default;
PortPattern::~PortPattern() = default;
PortPattern::PortPattern (PortPattern&&) noexcept = default;
PortPattern& PortPattern::operator= (PortPattern&&) noexcept = default;

bool PortPattern::compile (const juce::String& pattern, juce::String& error)
{
    // Dropped before anything can fail, so after an unsuccessful compile search() answers NoMatch
    // instead of using the previous pattern.
    impl.reset();
    const std::string text = pattern.toStdString();
    if ((int) text.size() > maxPatternBytes)
    {
        error = "longer than " + juce::String (maxPatternBytes) + " bytes";
        return false;
    }
    // The whole pattern is parsed like the inside of a group, which is how "a|b" works without
    // parentheses.
    Parser parser { text, 0, 0, {} };
    Node group;
    group.kind = Node::Group;
    if (! parser.parseAlts (group.alts))
    {
        error = parser.error;
        return false;
    }
    // The parser stops early only at a ')' that no group opened: "a)b" gives "unmatched ) at 1".
    if (! parser.atEnd())
    {
        error = "unmatched ) at " + juce::String ((int) parser.i);
        return false;
    }
    impl = std::make_unique<Impl>();
    impl->top.push_back (std::move (group));
    return true;
}

PortPattern::Result PortPattern::search (const std::string& text, int stepBudget) const
{
    if (impl == nullptr)
        return Result::NoMatch;
    const Matcher m { reinterpret_cast<const unsigned char*> (text.data()), (int) std::min (text.size(), maxTextBytes),
                      (long) stepBudget, 0 };
    try
    {
        // The start position may equal the size, so "$" can match behind the last byte and an
        // empty text still gets one try.
        for (int start = 0; start <= m.size; ++start)
            if (m.seq (impl->top, 0, start, [] (int) { return true; }))
                return Result::Match;
    }
    catch (const OverBudget&)
    {
        return Result::OverBudget;
    }
    return Result::NoMatch;
}

} // namespace veskdaw
