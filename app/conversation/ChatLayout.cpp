/*
 * Turns chat messages into positioned lines of text runs with a height, and maps points and
 * selections back to characters. measure chooses by kind between layLines, which never wraps, and
 * layoutText, which wraps and reads inline marks; both fill lines, plain, maxLineWidth and
 * textHeight. Each line's start is a character index into plain, and the selection functions
 * depend on that match. Hit tests also read top, textX and textY, so a message must be measured
 * and placed before posToSel or overText is asked. The welcome part is laid out apart from the
 * messages, from the room left above them.
 */
#include "ChatLayout.h"

#include <commands/look/Theme.h>

namespace veskdaw::chatlayout
{

namespace
{
float widthOf (const juce::Font& f, const juce::String& s)
{
    return f.getStringWidthFloat (s);
}

// Empty text gives no lines at all, not one empty line; layoutText and the row counts in measure
// build on that.
juce::StringArray sourceLines (const juce::String& text)
{
    juce::StringArray lines;
    if (text.isNotEmpty())
        lines.addLines (text);
    return lines;
}

// Lays each string as one line in one font, at steps of lineHeight from top, without wrapping. For
// "ab" and "cd" plain becomes "ab\ncd" and the second line's start is 3, since the newline counts
// as a character.
template <typename ColourOf>
void layLines (ChatMsg& msg, const juce::StringArray& lines, const juce::Font& font, float top, float lineHeight,
               ColourOf colourOf)
{
    msg.lines.clear();
    msg.plain.clear();
    msg.maxLineWidth = 0;
    float y = top;
    std::string plainText;
    int plainLength = 0;
    for (int k = 0; k < lines.size(); ++k)
    {
        ChatDispLine d;
        d.y = y;
        d.h = lineHeight;
        d.start = plainLength;
        const auto& line = lines[k];
        if (line.isNotEmpty())
        {
            ChatRun r { line, font, colourOf (k, line), 0.0f, widthOf (font, line) };
            msg.maxLineWidth = juce::jmax (msg.maxLineWidth, r.w);
            d.runs.push_back (std::move (r));
        }
        // The bytes are gathered as UTF-8 but plainLength counts characters, because selections
        // index characters: an accented letter may add two bytes and still moves start by one.
        plainText.append (line.toRawUTF8(), line.getNumBytesAsUTF8());
        plainLength += line.length();
        if (k + 1 < lines.size())
        {
            plainText += '\n';
            ++plainLength;
        }
        msg.lines.push_back (std::move (d));
        y += lineHeight;
    }
    msg.plain = juce::String::fromUTF8 (plainText.data(), (int) plainText.size());
    msg.textHeight = y - top;
}

// Words into lines no wider than maxWidth (a word wider than that alone on
// its line, cut where it must be).
juce::StringArray wrapWords (const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::StringArray out;
    for (const auto& source : sourceLines (text))
    {
        juce::String line;
        // Double spaces inside a line yield empty tokens, which put the extra space back when
        // joined; leading spaces vanish because line is still empty then.
        for (const auto& word : juce::StringArray::fromTokens (source, " ", ""))
        {
            const auto tried = line.isEmpty() ? word : line + " " + word;
            // The test for an empty line keeps a word that is too wide from pushing out a blank
            // line before itself.
            if (line.isNotEmpty() && widthOf (font, tried) > maxWidth)
            {
                out.add (line);
                line = word;
            }
            else
                line = tried;
        }
        // Adds the last line, and also the empty one for a blank source line, which has no words
        // but must keep its height.
        out.add (line);
    }
    return out;
}

bool isVerdict (const juce::String& t)
{
    return t.startsWith ("you ACCEPTED") || t.startsWith ("you REJECTED");
}

// Text no higher than kCollapseAbove gets padding only. Longer text gets a toggle row as well, and
// while closed a fixed height of 232 whatever its length; textHeight and lines still describe the
// whole text.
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
    // The floor meets the formula without a jump: 72 - 12 is 60 already, and 73 gives 61.
    return viewportWidth < 73 ? 60.0f : (float) (viewportWidth - 12);
}

// The good words are tested first, so a line holding both PASS and FAIL gets the good colour. The
// match is case-sensitive and may be anywhere in the line.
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
    // Row 0 is the muted heading; the other rows spread t from 0 at row 1 to 1 at row n - 1, which
    // moves the hue from 0.03 to 0.58. With n = 2 the divisor would be zero, so fewer than three
    // rows take t = 0.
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

// Texts are scanned as UTF-32 so that a position is a step, not a walk from
// the start of a UTF-8 string: a long streamed text lays out in linear time.
std::u32string utf32Of (const juce::String& text)
{
    std::u32string out;
    out.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}

// Copies the characters from from up to, not including, to; an empty or reversed range gives an
// empty string.
juce::String stringOf (const std::u32string& u, size_t from, size_t to)
{
    if (to <= from)
        return {};
    // The cast below reads char32_t storage as juce_wchar, which needs both to have the same size.
    static_assert (sizeof (char32_t) == sizeof (juce::juce_wchar));
    const auto* base = reinterpret_cast<const juce::juce_wchar*> (u.data());
    return juce::String (juce::CharPointer_UTF32 (base + from), juce::CharPointer_UTF32 (base + to));
}

// Splits text at `code` and **bold** marks and drops the marks: "a **b** c" gives "a ", "b" and "
// c". Marks inside a marked run are not read again. The runs leave with x and w at 0; layoutText
// measures and places them.
void inlineRuns (std::vector<ChatRun>& runs, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    auto emit = [&runs] (const juce::String& s, const juce::Font& f, juce::Colour c)
    {
        if (s.isNotEmpty())
            runs.push_back ({ s, f, c, 0.0f, 0.0f });
    };
    const auto u = utf32Of (text);
    const size_t n = u.size();
    // Start of the plain text not yet emitted. It is flushed before each marked run and once after
    // the loop, so an opening without a close stays in the text as typed.
    size_t pendingFrom = 0;
    size_t i = 0;
    // the next opening of each kind, found once: a run without its close is
    // plain text, and no later search starts before the last one ended
    size_t nextTick = u.find (U'`'), nextStars = u.find (U"**");
    while (i < n)
    {
        // A run just emitted may have covered the next mark of the other kind, so a position that
        // has fallen behind i is searched again from i.
        if (nextTick != std::u32string::npos && nextTick < i)
            nextTick = u.find (U'`', i);
        if (nextStars != std::u32string::npos && nextStars < i)
            nextStars = u.find (U"**", i);
        if (u[i] == U'`' && nextTick == i)
        {
            const auto close = u.find (U'`', i + 1);
            if (close != std::u32string::npos)
            {
                emit (stringOf (u, pendingFrom, i), font, colour);
                emit (stringOf (u, i + 1, close), theme::mono (font.getHeight() - 2.0f, juce::Font::bold), theme::accentB);
                i = pendingFrom = close + 1;
                continue;
            }
            nextTick = std::u32string::npos; // no close anywhere after: no more code runs
        }
        else if (u[i] == U'*' && nextStars == i)
        {
            // The search starts past the opening pair. For "****" the close is found at once, the
            // bold text is empty and emit drops it, so nothing of it shows.
            const auto close = u.find (U"**", i + 2);
            if (close != std::u32string::npos)
            {
                emit (stringOf (u, pendingFrom, i), font, colour);
                emit (stringOf (u, i + 2, close), theme::ui (font.getHeight(), juce::Font::bold), colour.brighter (0.22f));
                i = pendingFrom = close + 2;
                continue;
            }
            nextStars = std::u32string::npos;
        }
        ++i;
    }
    emit (stringOf (u, pendingFrom, n), font, colour);
}

// Chooses a line's style from how it begins, first match wins: heading, bullet, one- or two-digit
// number, plain text, table row. Headings must start in the first column, while bullets and
// numbers may be indented and lose the indent.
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
        // A line that begins with bold, such as "**a** b", does not match "* " and so is not taken
        // for a bullet.
        inlineRuns (runs, juce::String::fromUTF8 ("\xe2\x80\xa2 ") + t.substring (2), theme::ui (12.0f),
                    colour.withMultipliedAlpha (0.92f));
    }
    else if (t.length() > 2 && juce::CharacterFunctions::isDigit (t[0])
             && (t[1] == '.' || (juce::CharacterFunctions::isDigit (t[1]) && t[2] == '.')))
    {
        // "12. tea" has its dot at 2, giving a bold "12. " followed by the runs of "tea". Three
        // digits before the dot do not get here and are laid as plain text.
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
        // Two or more pipes mark a table row: it stays one monospaced run with its marks unread,
        // so that the columns keep their spacing.
        runs.push_back ({ line, theme::mono (9.5f), colour.withMultipliedAlpha (0.78f), 0.0f, 0.0f });
    }
    return runs;
}

// Wraps text into display lines of maxWidth. Each source line becomes styled runs, each run is cut
// into words with the spaces behind them, and place and finish build the lines from these. With
// plain set, marks are left as ordinary characters.
void layoutText (ChatMsg& msg, const juce::String& text, juce::Colour colour, bool plain, float maxWidth)
{
    msg.lines.clear();
    msg.plain.clear();
    msg.maxLineWidth = 0;
    msg.textHeight = 0;
    const auto source = sourceLines (text);
    if (source.isEmpty())
        return;
    // A narrow card can pass a negative width (a take card passes width - 48); the floor keeps the
    // cast to size_t further down in range.
    maxWidth = juce::jmax (maxWidth, 24.0f);
    const float minLine = plain ? 15.2f : 15.7f;
    float y = 0;
    std::string plainText; // the message's plain text, made once at the end
    int plainLength = 0;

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
        cur.start = plainLength;
        float x = 0;

        // Closes the current line and opens the next. The runs are added to plain first, because
        // the next line's start is read from plainLength. A wrap adds no newline: "one two" broken
        // after "one " has lines starting at 0 and 4, and plain stays "one two".
        auto finish = [&]
        {
            for (const auto& r : cur.runs)
            {
                plainText.append (r.text.toRawUTF8(), r.text.getNumBytesAsUTF8());
                plainLength += r.text.length();
            }
            msg.maxLineWidth = juce::jmax (msg.maxLineWidth, x);
            y += cur.h;
            msg.lines.push_back (std::move (cur));
            cur = {};
            cur.y = y;
            cur.h = minLine;
            cur.start = plainLength;
            x = 0;
        };
        auto place = [&] (const juce::String& piece, float w, const juce::Font& f, juce::Colour c)
        {
            // Neighbouring pieces of the same font and colour grow one run, so a plain line ends
            // up as a single run and not one per word.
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
            // The tallest font on the line sets its height, with minLine as the least.
            cur.h = juce::jmax (cur.h, f.getHeight() + 3.2f);
        };

        for (const auto& run : src)
        {
            const auto u = utf32Of (run.text);
            const size_t n = u.size();
            size_t pos = 0;
            while (pos < n)
            {
                size_t end = pos;
                // A segment is a word and the spaces after it, so "ab  cd" gives "ab  " and "cd";
                // a run that starts with spaces first yields a segment of spaces alone.
                if (u[end] != U' ')
                    while (end < n && u[end] != U' ')
                        ++end;
                while (end < n && u[end] == U' ')
                    ++end;
                auto segFrom = pos;
                pos = end;
                // No glyph is narrower than a pixel: a rest of more than
                // maxWidth + 1 characters does not fit, and is neither copied
                // nor measured (a word of 100,000 characters stays linear).
                const size_t cap = (size_t) maxWidth + 1;
                auto widthFrom = [&] (size_t from) {
                    return end - from > cap ? maxWidth + 1.0f : widthOf (run.font, stringOf (u, from, end));
                };
                float w = widthFrom (segFrom);
                // Only a line that holds something is closed, otherwise an overlong word would
                // leave a blank line above it.
                if (x > 0 && x + w > maxWidth)
                    finish();
                // Cuts heads off a segment too wide for a whole line. At least two characters must
                // remain: each pass then takes one or more and leaves one or more, so the loop
                // ends, and a single glyph wider than the line is placed as it is.
                while (w > maxWidth && end - segFrom >= 2)
                {
                    // the longest head that fits, searched by halves among the
                    // first maxWidth + 1 characters only
                    size_t lo = 1, hi = std::min (end - segFrom - 1, cap);
                    while (lo < hi)
                    {
                        // Rounded up so that the search ends: with lo = 1 and hi = 2, rounding
                        // down would try 1 again and again.
                        const size_t mid = (lo + hi + 1) / 2;
                        if (widthOf (run.font, stringOf (u, segFrom, segFrom + mid)) <= maxWidth)
                            lo = mid;
                        else
                            hi = mid - 1;
                    }
                    const auto head = stringOf (u, segFrom, segFrom + lo);
                    place (head, widthOf (run.font, head), run.font, run.colour);
                    finish();
                    segFrom += lo;
                    w = widthFrom (segFrom);
                }
                place (stringOf (u, segFrom, end), w, run.font, run.colour);
            }
        }
        // Runs for a blank source line too, which gives it an empty display line of minLine
        // height.
        finish();
        if (li + 1 < source.size())
        {
            plainText += '\n';
            ++plainLength;
        }
    }
    msg.plain = juce::String::fromUTF8 (plainText.data(), (int) plainText.size());
    msg.textHeight = y;
}

// Sets a message's height and text layout for the given width. The layout fields are cleared
// first, so a kind that lays no lines, such as an action pill, ends with empty lines, and hit
// tests and selection pass over it.
void measure (ChatMsg& msg, float width)
{
    msg.lines.clear();
    msg.plain.clear();
    msg.maxLineWidth = 0;
    msg.textHeight = 0;
    // A folded message takes no height and keeps no lines.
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
                // While thinking, the text is held to one unwrapped line: newlines become spaces
                // and the height stays 18 however long it grows.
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
            // A verdict is one chip; any other line wraps to the chat's width.
            const bool verdict = isVerdict (msg.text);
            const auto f = verdict ? theme::ui (9.0f, juce::Font::bold) : theme::ui (9.5f);
            const auto lines = verdict ? juce::StringArray (msg.text) : wrapWords (msg.text, f, juce::jmax (40.0f, width - 40.0f));
            layLines (msg, lines, f, 0.0f, 15.0f, [] (int, const juce::String&) { return theme::textDim; });
            // Empty text wraps to no lines but still takes the height of one.
            msg.height = 15.0f * (float) juce::jmax (1, lines.size());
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
            // The font size is the row height less the 2.5 that tensorRowH added. The rows start
            // 24 down and 10 remain below them, together the 34 in the height.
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
            // Takes a leading tag off the first line: "[mix] PASS" becomes "PASS". A tag with
            // nothing after it leaves an empty string in place, so the row count and height do not
            // change.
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
            // Four items make one row: 8 items give 2 * 26 + 38 = 90. The division is whole, so an
            // incomplete four adds no height.
            msg.height = (float) (msg.items.size() / 4) * 26.0f + 38.0f;
            return;
        case K::RunHeader:
            // Sets plain but no lines, so selectionText still passes over a run header.
            msg.plain = msg.text;
            msg.maxLineWidth = width;
            msg.textHeight = 14;
            msg.height = 24;
            return;
    }
}

// Room left over while the messages do not fill the view: 500 with messages of 200 gives 286. It
// is never negative.
float topGap (float viewportHeight, float messagesHeight)
{
    return juce::jmax (0.0f, viewportHeight - (14.0f + messagesHeight));
}

const char* const welcomeCardTitles[3] = { "BRING A SONG", "MAKE A TRACK", "FINISH THIS" };
const char* const welcomeCardSubtitles[3] = { "drop any mp3 or wav - it lands as an editable session",
                                              "one click - a full take lands free, instant, offline",
                                              "arrange, mix and master what is already here" };
const char* const welcomeStarters[2] = { "hum a topline over the lead", "tighten the mix - kick and bass are fighting" };

juce::Font welcomeStarterFont()
{
    return theme::ui (11.0f);
}

// Parts are added from the top down, so the last one present gives the end; without a head the
// result is 0.
float WelcomeLayout::bottom() const
{
    if (! starters.empty())
        return starters.back().getBottom();
    if (! cards.empty())
        return cards.back().getBottom();
    return head ? juce::jmax (halo.getBottom(), hint.getBottom()) : 0.0f;
}

WelcomeLayout welcomeLayout (float gap, float width)
{
    // Every part is placed from the head's centre c: the halo reaches 57
    // above it, the hint ends 46 below, the cards start 60 below and take
    // three steps, the starters follow 6 further on, two steps of 32.
    constexpr float above = 57.0f, margin = 6.0f;
    constexpr float headEnd = 46.0f, cardsTop = 60.0f;
    auto cardsEnd = [] (bool tall) { return cardsTop + 2.0f * (tall ? 40.0f : 28.0f) + (tall ? 34.0f : 22.0f); };
    // From the centre, low cards end at 60 + 56 + 22 = 138, tall ones at 60 + 80 + 34 = 174, and
    // the starters at 60 + 120 + 6 + 32 + 24 = 242.
    const float startersEnd = cardsTop + 3.0f * 40.0f + 6.0f + 32.0f + 24.0f;
    // the part fits when it, the halo and the top margin fit in the room
    // (the first message starts kMessagesTop further down)
    auto fits = [gap] (float end) { return above + end + margin <= gap; };

    WelcomeLayout out;
    // The head needs 57 + 46 + 6 = 109, so here the fit decides and not the 90.
    if (gap <= 90.0f || ! fits (headEnd))
        return out;
    // Each part depends on the one before: tall needs cards, starters need tall cards. The y of
    // the starters below counts on this.
    const bool cards = gap > 250.0f && fits (cardsEnd (false));
    const bool tall = cards && gap > 380.0f && fits (cardsEnd (true));
    const bool starters = tall && gap > 460.0f && fits (startersEnd);
    const float end = starters ? startersEnd : cards ? cardsEnd (tall) : headEnd;

    // centred in the room, moved up as far as it must to stay clear below
    const float cx = width / 2.0f;
    // A gap of 270 has low cards ending at 138: half the gap is 135, but 270 - 138 = 132, so c is
    // 132. The inner jmax keeps jlimit's bounds in order.
    const float c = juce::jlimit (above + margin, juce::jmax (above + margin, gap - end), gap / 2.0f);
    const float d = juce::jmin (88.0f, width);
    out.head = true;
    out.halo = { cx - d / 2.0f, c - 13.0f - d / 2.0f, d, d };
    out.spark = { cx - 15.0f, c - 28.0f, 30.0f, 30.0f };
    out.title = { 0.0f, c + 14.0f, width, 16.0f };
    out.hint = { 0.0f, c + 32.0f, width, 14.0f };
    if (! cards)
        return out;
    out.subtitles = tall;
    const float cw = juce::jmin (width - 24.0f, 300.0f), ch = tall ? 34.0f : 22.0f, step = tall ? 40.0f : 28.0f;
    float y = c + cardsTop;
    for (int k = 0; k < 3; ++k, y += step)
        out.cards.push_back ({ cx - cw / 2.0f, y, cw, ch });
    if (! starters)
        return out;
    // The card loop has left y three full steps below the first card, so only the extra 6 is
    // added.
    y += 6.0f;
    const auto f = welcomeStarterFont();
    for (int k = 0; k < 2; ++k, y += 32.0f)
    {
        const float pw = juce::jmin (f.getStringWidthFloat (welcomeStarters[k]) + 30.0f, width - 24.0f);
        out.starters.push_back ({ cx - pw / 2.0f, y, pw, 24.0f });
    }
    return out;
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

// Turns an x, measured from the text's left edge, into a character position from 0 to the line's
// length. Left of a run gives the position before it, right of the last run the line's end.
int charInLine (const ChatDispLine& line, float x)
{
    int before = 0;
    for (const auto& r : line.runs)
    {
        if (x < r.x)
            return before;
        if (x <= r.x + r.w)
        {
            // Halving works because a longer prefix is taken to be no narrower than a shorter one;
            // mid is rounded up so that lo moves on.
            int lo = 0, hi = r.text.length();
            while (lo < hi)   // largest prefix whose right edge is at or left of x
            {
                const int mid = (lo + hi + 1) / 2;
                if (r.x + r.font.getStringWidthFloat (r.text.substring (0, mid)) <= x)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            // Goes to the nearer edge of the character under x: with characters 10 wide, x = 14
            // stays at position 1 and x = 16 becomes 2.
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

// The way back from charInLine. A position on the border of two runs gives the earlier run's right
// edge; one past the end gives the line's right edge.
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

// Finds the nearest selectable position and so answers for points beside the text too: above a
// message or in the gap before it gives its start, below the last one its end. The messages must
// be in order from top to bottom. With nothing selectable it returns a default ChatSelPt.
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
            // Line positions count from textY, not from top, so the padding above the first line
            // gives that line's start and the padding below the last one its end.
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

// Stricter than posToSel: true only on a line that has runs, with 4 to spare on the left and 6 on
// the right.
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
    // The ends may come in either order, as when a selection is dragged upwards.
    const auto start = b < a ? b : a;
    const auto end = b < a ? a : b;
    juce::StringArray pieces;
    for (int i = juce::jmax (0, start.msg); i <= end.msg && i < (int) msgs.size(); ++i)
    {
        const auto& m = msgs[(size_t) i];
        // Messages without lines are left out entirely, so they add no empty paragraph between the
        // pieces.
        if (m.lines.empty())
            continue;
        const int len = m.plain.length();
        // The first message is cut at its start, the last at its end, and those between are taken
        // whole. The limits hold a position from an earlier, longer text inside the present one.
        const int from = i == start.msg ? juce::jlimit (0, len, start.pos) : 0;
        const int to = i == end.msg ? juce::jlimit (0, len, end.pos) : len;
        pieces.add (m.plain.substring (from, to));
    }
    return pieces.joinIntoString ("\n\n");
}

// Writes each message's text as stored, with its marks, where selectionText takes the laid-out
// plain text; so folded messages are included and nothing needs to be measured first.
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
