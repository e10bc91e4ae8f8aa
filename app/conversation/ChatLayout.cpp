#include "ChatLayout.h"

#include <commands/Theme.h>

namespace veskdaw::chatlayout
{

namespace
{
float widthOf (const juce::Font& f, const juce::String& s)
{
    return f.getStringWidthFloat (s);
}

juce::StringArray sourceLines (const juce::String& text)
{
    juce::StringArray lines;
    if (text.isNotEmpty())
        lines.addLines (text);
    return lines;
}

template <typename ColourOf>
void layLines (ChatMsg& msg, const juce::StringArray& lines, const juce::Font& font, float top, float lineHeight,
               ColourOf colourOf)
{
    msg.lines.clear();
    msg.plain.clear();
    msg.maxLineWidth = 0;
    float y = top;
    for (int k = 0; k < lines.size(); ++k)
    {
        ChatDispLine d;
        d.y = y;
        d.h = lineHeight;
        d.start = msg.plain.length();
        const auto& line = lines[k];
        if (line.isNotEmpty())
        {
            ChatRun r { line, font, colourOf (k, line), 0.0f, widthOf (font, line) };
            msg.maxLineWidth = juce::jmax (msg.maxLineWidth, r.w);
            d.runs.push_back (std::move (r));
        }
        msg.plain += line;
        if (k + 1 < lines.size())
            msg.plain += "\n";
        msg.lines.push_back (std::move (d));
        y += lineHeight;
    }
    msg.textHeight = y - top;
}

bool isVerdict (const juce::String& t)
{
    return t.startsWith ("you ACCEPTED") || t.startsWith ("you REJECTED");
}

float longTextHeight (const ChatMsg& msg)
{
    const float t = msg.textHeight;
    if (t <= kCollapseAbove)
        return 16.0f + t + 8.0f;
    return msg.expanded ? 16.0f + t + 8.0f + kToggleRow : 232.0f + kToggleRow;
}
} // namespace

float messageWidth (int viewportWidth)
{
    return viewportWidth < 73 ? 60.0f : (float) (viewportWidth - 12);
}

juce::Colour reportLineColour (const juce::String& line)
{
    if (line.contains ("PASS") || line.contains ("CLEAN"))
        return theme::good.withAlpha (0.9f);
    if (line.contains ("FAIL") || line.contains ("[X1]"))
        return theme::warn;
    return theme::textDim;
}

juce::Colour perceptionRowColour (int k, int n)
{
    if (k == 0)
        return theme::textMute;
    const float t = n < 3 ? 0.0f : (float) (k - 1) / (float) (n - 2);
    return juce::Colour::fromHSV (0.58f - 0.55f * (1.0f - t), 0.55f, 0.95f, 0.9f);
}

float tensorRowH (float width, const juce::String& text)
{
    int m = 48;
    for (const auto& l : sourceLines (text))
        m = juce::jmax (m, l.length());
    const float x = (width - 28.0f) / (0.6f * (float) m);
    return x < 8.5f ? 11.0f : juce::jmin (x, 15.0f) + 2.5f;
}

void inlineRuns (std::vector<ChatRun>& runs, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    juce::String pending;
    auto emit = [&runs] (const juce::String& s, const juce::Font& f, juce::Colour c)
    {
        if (s.isNotEmpty())
            runs.push_back ({ s, f, c, 0.0f, 0.0f });
    };
    const int n = text.length();
    int i = 0;
    while (i < n)
    {
        const auto c = text[i];
        if (c == '`')
        {
            const int close = text.indexOfChar (i + 1, '`');
            if (close > i)
            {
                emit (pending, font, colour);
                pending.clear();
                emit (text.substring (i + 1, close), theme::mono (font.getHeight() - 2.0f, juce::Font::bold), theme::accentB);
                i = close + 1;
                continue;
            }
        }
        else if (c == '*' && i + 1 < n && text[i + 1] == '*')
        {
            const int close = text.indexOf (i + 2, "**");
            if (close >= i + 2)
            {
                emit (pending, font, colour);
                pending.clear();
                emit (text.substring (i + 2, close), theme::ui (font.getHeight(), juce::Font::bold), colour.brighter (0.22f));
                i = close + 2;
                continue;
            }
        }
        pending += juce::String::charToString (c);
        ++i;
    }
    emit (pending, font, colour);
}

std::vector<ChatRun> lineRuns (const juce::String& line, juce::Colour colour)
{
    std::vector<ChatRun> runs;
    const auto t = line.trimStart();
    const int pipes = line.length() - line.removeCharacters ("|").length();
    if (line.startsWith ("# ") || line.startsWith ("## ") || line.startsWith ("### "))
    {
        inlineRuns (runs, line.fromFirstOccurrenceOf (" ", false, false).trim(), theme::ui (12.5f, juce::Font::bold),
                    colour.brighter (0.18f));
    }
    else if (t.startsWith ("- ") || t.startsWith ("* "))
    {
        inlineRuns (runs, juce::String::fromUTF8 ("\xe2\x80\xa2 ") + t.substring (2), theme::ui (12.0f),
                    colour.withMultipliedAlpha (0.92f));
    }
    else if (t.length() > 2 && juce::CharacterFunctions::isDigit (t[0])
             && (t[1] == '.' || (juce::CharacterFunctions::isDigit (t[1]) && t[2] == '.')))
    {
        const int dot = t.indexOfChar ('.');
        runs.push_back ({ t.substring (0, dot + 1) + " ", theme::ui (12.0f, juce::Font::bold),
                          theme::accent.withAlpha (0.9f), 0.0f, 0.0f });
        inlineRuns (runs, t.substring (dot + 1).trimStart(), theme::ui (12.0f), colour);
    }
    else if (pipes < 2)
    {
        inlineRuns (runs, line, theme::ui (12.5f), colour);
    }
    else
    {
        runs.push_back ({ line, theme::mono (9.5f), colour.withMultipliedAlpha (0.78f), 0.0f, 0.0f });
    }
    return runs;
}

void layoutText (ChatMsg& msg, const juce::String& text, juce::Colour colour, bool plain, float maxWidth)
{
    msg.lines.clear();
    msg.plain.clear();
    msg.maxLineWidth = 0;
    msg.textHeight = 0;
    const auto source = sourceLines (text);
    if (source.isEmpty())
        return;
    maxWidth = juce::jmax (maxWidth, 24.0f);
    const float minLine = plain ? 15.2f : 15.7f;
    float y = 0;

    for (int li = 0; li < source.size(); ++li)
    {
        const auto& line = source[li];
        std::vector<ChatRun> src;
        if (plain)
        {
            if (line.isNotEmpty())
                src.push_back ({ line, theme::ui (12.0f), colour, 0.0f, 0.0f });
        }
        else
        {
            src = lineRuns (line, colour);
        }

        ChatDispLine cur;
        cur.y = y;
        cur.h = minLine;
        cur.start = msg.plain.length();
        float x = 0;

        auto finish = [&]
        {
            for (const auto& r : cur.runs)
                msg.plain += r.text;
            msg.maxLineWidth = juce::jmax (msg.maxLineWidth, x);
            y += cur.h;
            msg.lines.push_back (std::move (cur));
            cur = {};
            cur.y = y;
            cur.h = minLine;
            cur.start = msg.plain.length();
            x = 0;
        };
        auto place = [&] (const juce::String& piece, float w, const juce::Font& f, juce::Colour c)
        {
            if (! cur.runs.empty() && cur.runs.back().font == f && cur.runs.back().colour == c)
            {
                cur.runs.back().text += piece;
                cur.runs.back().w += w;
            }
            else
            {
                cur.runs.push_back ({ piece, f, c, x, w });
            }
            x += w;
            cur.h = juce::jmax (cur.h, f.getHeight() + 3.2f);
        };

        for (const auto& run : src)
        {
            const auto& s = run.text;
            const int n = s.length();
            int pos = 0;
            while (pos < n)
            {
                int end = pos;
                if (s[end] != ' ')
                    while (end < n && s[end] != ' ')
                        ++end;
                while (end < n && s[end] == ' ')
                    ++end;
                auto seg = s.substring (pos, end);
                pos = end;
                float w = widthOf (run.font, seg);
                if (x > 0 && x + w > maxWidth)
                    finish();
                while (w > maxWidth && seg.length() >= 2)
                {
                    int take = 1;
                    for (int k = seg.length() - 1; k >= 1; --k)
                        if (widthOf (run.font, seg.substring (0, k)) <= maxWidth)
                        {
                            take = k;
                            break;
                        }
                    const auto head = seg.substring (0, take);
                    place (head, widthOf (run.font, head), run.font, run.colour);
                    finish();
                    seg = seg.substring (take);
                    w = widthOf (run.font, seg);
                }
                place (seg, w, run.font, run.colour);
            }
        }
        finish();
        if (li + 1 < source.size())
            msg.plain += "\n";
    }
    msg.textHeight = y;
}

void measure (ChatMsg& msg, float width)
{
    msg.lines.clear();
    msg.plain.clear();
    msg.maxLineWidth = 0;
    msg.textHeight = 0;
    if (msg.folded)
    {
        msg.height = 0;
        return;
    }
    using K = ChatKinds;
    switch (msg.kind)
    {
        case K::Producer:
            if (msg.thinking)
            {
                const auto f = theme::ui (9.5f, juce::Font::italic);
                layLines (msg, juce::StringArray (msg.text.replaceCharacter ('\n', ' ')), f, 14.0f, 13.0f,
                          [] (int, const juce::String&) { return theme::agent.withAlpha (0.55f); });
                msg.height = 18;
                return;
            }
            [[fallthrough]];
        case K::User:
            layoutText (msg, msg.text, theme::text, false, bubbleTextWidth (width));
            msg.height = longTextHeight (msg);
            return;
        case K::Error:
            layoutText (msg, msg.text, theme::warn.brighter (0.1f), false, bubbleTextWidth (width));
            msg.height = longTextHeight (msg);
            return;
        case K::ToolPill:
            layLines (msg, juce::StringArray (msg.text), theme::mono (10.5f), 1.0f, 17.0f,
                      [] (int, const juce::String&) { return theme::textDim; });
            msg.height = 25;
            return;
        case K::ActionPill:
            msg.height = 28;
            return;
        case K::Info:
        {
            const auto f = isVerdict (msg.text) ? theme::ui (9.0f, juce::Font::bold) : theme::ui (9.5f);
            layLines (msg, juce::StringArray (msg.text), f, 0.0f, 15.0f,
                      [] (int, const juce::String&) { return theme::textDim; });
            msg.height = 15;
            return;
        }
        case K::TakeCard:
            layoutText (msg, msg.text, theme::text, true, width - 48.0f);
            msg.height = msg.textHeight + 90.0f + (msg.peaks.empty() ? 0.0f : 30.0f) + (msg.items.isEmpty() ? 0.0f : 22.0f);
            return;
        case K::Ears:
            msg.height = 66;
            return;
        case K::Perception:
        {
            const float r = tensorRowH (width - 20.0f, msg.text);
            const auto lines = sourceLines (msg.text);
            const int n = lines.size();
            layLines (msg, lines, theme::mono (r - 2.5f), 24.0f, r,
                      [n] (int k, const juce::String&) { return perceptionRowColour (k, n); });
            msg.height = (float) n * r + 34.0f;
            return;
        }
        case K::Report:
        {
            auto lines = sourceLines (msg.text);
            if (! lines.isEmpty() && lines[0].startsWith ("[") && lines[0].contains ("]"))
                lines.set (0, lines[0].contains ("] ") ? lines[0].fromFirstOccurrenceOf ("] ", false, false) : juce::String());
            layLines (msg, lines, theme::mono (10.0f), 20.0f, 13.0f,
                      [] (int, const juce::String& l) { return reportLineColour (l); });
            msg.height = (float) lines.size() * 13.0f + 32.0f;
            return;
        }
        case K::LiveComponent:
            msg.height = (float) msg.componentHeight + 16.0f;
            return;
        case K::BlindRound:
            msg.height = (float) (msg.items.size() / 4) * 26.0f + 38.0f;
            return;
        case K::RunHeader:
            msg.plain = msg.text;
            msg.maxLineWidth = width;
            msg.textHeight = 14;
            msg.height = 24;
            return;
    }
}

} // namespace veskdaw::chatlayout

namespace veskdaw::chatlayout
{

int lineLength (const ChatDispLine& line)
{
    int n = 0;
    for (const auto& r : line.runs)
        n += r.text.length();
    return n;
}

int charInLine (const ChatDispLine& line, float x)
{
    int before = 0;
    for (const auto& r : line.runs)
    {
        if (x < r.x)
            return before;
        if (x <= r.x + r.w)
        {
            int lo = 0, hi = r.text.length();
            while (lo < hi)   // largest prefix whose right edge is at or left of x
            {
                const int mid = (lo + hi + 1) / 2;
                if (r.x + r.font.getStringWidthFloat (r.text.substring (0, mid)) <= x)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            if (lo < r.text.length())
            {
                const float left = r.x + r.font.getStringWidthFloat (r.text.substring (0, lo));
                const float right = r.x + r.font.getStringWidthFloat (r.text.substring (0, lo + 1));
                if (x > (left + right) * 0.5f)
                    ++lo;
            }
            return before + lo;
        }
        before += r.text.length();
    }
    return before;
}

float xAtChar (const ChatDispLine& line, int n)
{
    if (line.runs.empty())
        return 0;
    int before = 0;
    for (const auto& r : line.runs)
    {
        if (n <= before + r.text.length())
            return r.x + r.font.getStringWidthFloat (r.text.substring (0, juce::jmax (0, n - before)));
        before += r.text.length();
    }
    return line.runs.back().x + line.runs.back().w;
}

ChatSelPt posToSel (const std::deque<ChatMsg>& msgs, juce::Point<float> p)
{
    int last = -1;
    for (int i = 0; i < (int) msgs.size(); ++i)
    {
        const auto& m = msgs[(size_t) i];
        if (m.lines.empty() || m.folded)
            continue;
        last = i;
        if (p.y < m.top)
            return { i, 0 };
        if (p.y < m.top + m.height)
        {
            const float d = p.y - m.textY;
            for (const auto& l : m.lines)
            {
                if (d < l.y)
                    return { i, l.start };
                if (d < l.y + l.h)
                    return { i, l.start + charInLine (l, p.x - m.textX) };
            }
            return { i, m.lines.back().start + lineLength (m.lines.back()) };
        }
    }
    if (last < 0)
        return {};
    return { last, msgs[(size_t) last].plain.length() };
}

bool overText (const std::deque<ChatMsg>& msgs, juce::Point<float> p)
{
    for (const auto& m : msgs)
    {
        if (m.folded || m.lines.empty() || p.y < m.top || p.y >= m.top + m.height)
            continue;
        const float d = p.y - m.textY;
        for (const auto& l : m.lines)
            if (d >= l.y && d < l.y + l.h && ! l.runs.empty())
                return p.x >= m.textX + l.runs.front().x - 4
                    && p.x <= m.textX + l.runs.back().x + l.runs.back().w + 6;
    }
    return false;
}

juce::String selectionText (const std::deque<ChatMsg>& msgs, ChatSelPt a, ChatSelPt b)
{
    if (a.msg < 0 || b.msg < 0 || a == b)
        return {};
    const auto start = b < a ? b : a;
    const auto end = b < a ? a : b;
    juce::StringArray pieces;
    for (int i = juce::jmax (0, start.msg); i <= end.msg && i < (int) msgs.size(); ++i)
    {
        const auto& m = msgs[(size_t) i];
        if (m.lines.empty())
            continue;
        const int len = m.plain.length();
        const int from = i == start.msg ? juce::jlimit (0, len, start.pos) : 0;
        const int to = i == end.msg ? juce::jlimit (0, len, end.pos) : len;
        pieces.add (m.plain.substring (from, to));
    }
    return pieces.joinIntoString ("\n\n");
}

juce::String conversationText (const std::deque<ChatMsg>& msgs)
{
    juce::String out;
    for (const auto& m : msgs)
    {
        if (m.kind == ChatKinds::LiveComponent || m.kind == ChatKinds::RunHeader)
            continue;
        switch (m.kind)
        {
            case ChatKinds::User: out << "you: "; break;
            case ChatKinds::ToolPill: out << "  tool: "; break;
            case ChatKinds::ActionPill: out << "  act: "; break;
            case ChatKinds::Error: out << "ERROR: "; break;
            case ChatKinds::TakeCard: out << "TAKE: "; break;
            default: out << "producer: "; break;
        }
        out << m.text << "\n";
    }
    return out;
}

} // namespace veskdaw::chatlayout
