/*
 * Turns note properties into editable text and typed text back into note values, and holds the
 * small text field that carries that text. Seeding and committing both begin by dropping selected
 * indices that no longer exist, then work on the rest. A commit parses the text first and builds
 * one change from it, so a refused text leaves the notes as they were. The field passes its text
 * on through a callback and doesn't touch notes itself. Its stored kind doubles as its state: -1
 * means closed.
 */
#include "pianoroll/NoteProps.h"

#include "commands/look/Theme.h"

#include <cmath>

namespace veskdaw
{
namespace
{
// Checks just the start, so "12x" passes and later conversion reads the 12. An empty string yields
// the null terminator at index 0 and fails.
bool leadsWithNumber (const juce::String& s)
{
    const auto c0 = s[0];
    return juce::CharacterFunctions::isDigit (c0) || (c0 == '-' && juce::CharacterFunctions::isDigit (s[1]));
}

// Splits at every separator, keeping empty parts.
juce::StringArray splitKeepingEmpty (const juce::String& text, juce::juce_wchar sep)
{
    juce::StringArray parts;
    int from = 0;
    // The loop runs one step past the last character so that the tail is added too. "1..2" gives
    // "1", "" and "2", which lets the caller refuse the gap.
    for (int i = 0; i <= text.length(); ++i)
        if (i == text.length() || text[i] == sep)
        {
            parts.add (text.substring (from, i));
            from = i + 1;
        }
    return parts;
}

// The set iterates in ascending order, so the first entry is the lowest selected index still in
// the list.
std::vector<unsigned> existing (const std::vector<SongNote>& notes, const std::set<unsigned>& selection)
{
    std::vector<unsigned> out;
    for (auto i : selection)
        if (i < notes.size())
            out.push_back (i);
    return out;
}
} // namespace

juce::String NoteProps::seed (int kind, const std::vector<SongNote>& notes, const std::set<unsigned>& selection,
                              const Song* song)
{
    const auto idx = existing (notes, selection);
    if (idx.empty())
        return {};
    const auto& first = notes[idx.front()];
    switch (kind)
    {
        case pitch:
            for (auto i : idx)
                if (notes[i].pitch != first.pitch)
                    return {};
            return notes::pitchName (first.pitch);
        case velocity:
        {
            // Velocities are compared as the rounded numbers shown, not as stored: 0.500 and 0.502
            // both round to 64 and count as equal.
            const auto v = std::round (first.vel * 127.0);
            for (auto i : idx)
                if (std::round (notes[i].vel * 127.0) != v)
                    return {};
            return juce::String ((int) v);
        }
        case position:
        {
            double e = first.start;
            for (auto i : idx)
                e = std::min (e, notes[i].start);
            return notes::barBeat16 (song, e);
        }
        case length:
        {
            double lo = first.len, hi = first.len;
            for (auto i : idx)
            {
                lo = std::min (lo, notes[i].len);
                hi = std::max (hi, notes[i].len);
            }
            return hi - lo < 1e-6 ? notes::lenName (lo) : juce::String();
        }
        default: return {};
    }
}

std::optional<int> NoteProps::parseVelocity (const juce::String& input)
{
    const auto text = input.trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    // With leading zeros gone, the length test counts significant digits: "0064" gives 64, and
    // "000" becomes empty, reads as 0 and is raised to 1. Longer numbers go straight to 127
    // without conversion, which could overflow an int.
    const auto digits = text.trimCharactersAtStart ("0");
    return digits.length() > 3 ? 127 : juce::jlimit (1, 127, digits.getIntValue());
}

std::optional<double> NoteProps::parseLength (const juce::String& input)
{
    const auto text = input.trim();
    if (text.contains ("/"))
    {
        const auto parts = splitKeepingEmpty (text, '/');
        if (parts.size() != 2)
            return std::nullopt;
        const auto a = parts[0].trim(), b = parts[1].trim();
        // Nine digits is the most that fits an int whatever the digits are.
        if (a.isEmpty() || b.isEmpty() || ! a.containsOnly ("0123456789") || ! b.containsOnly ("0123456789")
            || a.length() > 9 || b.length() > 9)
            return std::nullopt;
        const int na = a.getIntValue(), nb = b.getIntValue();
        if (na < 1 || nb < 1)
            return std::nullopt;
        // A fraction is of a whole note of four beats: "3/8" gives 12 / 8 = 1.5 beats. Starting
        // with 4.0 keeps the division out of integers.
        return 4.0 * na / nb;
    }
    const auto beats = text.removeCharacters ("b").trim();
    if (! leadsWithNumber (beats) && ! (beats[0] == '.' && juce::CharacterFunctions::isDigit (beats[1])))
        return std::nullopt;
    const double v = beats.getDoubleValue();
    if (! std::isfinite (v) || v <= 0)
        return std::nullopt;
    return v;
}

std::optional<double> NoteProps::parsePosition (const juce::String& input, const Song* song)
{
    // "1.5" means bar 1, beat 5 here, not one and a half beats.
    const auto parts = splitKeepingEmpty (input.trim().removeCharacters ("b"), '.');
    if (parts.size() > 3)
        return std::nullopt;
    std::vector<juce::int64> v;
    for (const auto& p : parts)
    {
        const auto t = p.trim();
        if (! leadsWithNumber (t))
            return std::nullopt; // an empty or non-numeric part
        v.push_back (t.getLargeIntValue());
    }
    // A lone number is a beat count from 0, unlike the dotted form, whose bar, beat and sixteenth
    // count from 1.
    if (v.size() == 1)
        return v[0] < 0 ? std::nullopt : std::optional<double> ((double) v[0]);

    const juce::int64 bar = v[0], beat = v[1], six = v.size() == 3 ? v[2] : 1;
    if (bar < 1 || beat < 1 || six < 1)
        return std::nullopt;
    // Without a song each bar is taken as four beats, so "3.2.3" gives 8 + 1 + 0.5 = 9.5.
    const double barStart = song != nullptr ? song->barStartBeat ((double) (bar - 1)) : 4.0 * (double) (bar - 1);
    const double at = barStart + (double) (beat - 1) + (double) (six - 1) * 0.25;
    if (! std::isfinite (at) || at < 0)
        return std::nullopt;
    return at;
}

bool NoteProps::pitchNeedsRows (int p, int firstRowPitch, int lastRowPitch, bool compactOrDrum, bool folded)
{
    if (folded)
        return true;
    const int hi = std::max (firstRowPitch, lastRowPitch), lo = std::min (firstRowPitch, lastRowPitch);
    // The first row may hold the highest or the lowest pitch, hence the sorting. With rows from 36
    // to 48, pitch 50 needs a rebuild and 40 doesn't.
    return compactOrDrum && (p > hi || p < lo);
}

bool NoteProps::commit (int kind, const juce::String& text, std::vector<SongNote>& notes,
                        const std::set<unsigned>& selection, const Song& song)
{
    const auto idx = existing (notes, selection);
    if (idx.empty())
        return false;
    const double total = song.totalBeats();

    std::function<void (SongNote&)> apply;
    switch (kind)
    {
        case pitch:
        {
            const int p = notes::parsePitch (text);
            if (p < 0)
                return false;
            apply = [p] (SongNote& n) { n.pitch = p; };
            break;
        }
        case velocity:
        {
            const auto v = parseVelocity (text);
            if (! v)
                return false;
            // The floor of 0.05 applies to typed values 1 to 6; a typed 1 is stored as 0.05, which
            // seeds as 6.
            const double vel = std::max (*v / 127.0, 0.05);
            apply = [vel] (SongNote& n) { n.vel = vel; };
            break;
        }
        case position:
        {
            const auto at = parsePosition (text, &song);
            if (! at)
                return false;
            // The earliest selected note is the anchor, matching the position that seed shows; the
            // other notes move by the same delta.
            double e = notes[idx.front()].start;
            for (auto i : idx)
                e = std::min (e, notes[i].start);
            const double delta = std::min (*at, total - 0.05) - e;
            // Each note is held inside the song on its own, so spacing can shrink at the end. In a
            // 16-beat song, starts 2 and 6 moved to 12 become 12 and 15.95.
            apply = [delta, total] (SongNote& n) { n.start = juce::jlimit (0.0, std::max (0.0, total - 0.05), n.start + delta); };
            break;
        }
        case length:
        {
            const auto len = parseLength (text);
            if (! len)
                return false;
            const double value = *len;
            // Notes are cut at the song's end from their own start: 4 beats typed for a note at 15
            // of 16 gives 1. The 0.05 minimum wins over that cut.
            apply = [value, total] (SongNote& n) { n.len = value < 0.05 ? 0.05 : std::max (0.05, std::min (value, total - n.start)); };
            break;
        }
        default: return false;
    }

    for (auto i : idx)
        apply (notes[i]);
    return true;
}

NotePropEditor::NotePropEditor() : juce::TextEditor (juce::String())
{
    setFont (theme::ui (11.0f));
    setJustification (juce::Justification::centred);
    setVisible (false);
    onReturnKey = [this] { returnKey(); };
    onEscapeKey = [this] { escapeKey(); };
    onFocusLost = [this] { focusLost(); };
}

void NotePropEditor::open (int kind, const juce::String& seed, juce::Rectangle<float> chip)
{
    propKind = kind;
    const auto r = chip.toNearestInt().expanded (6, 2);
    setBounds (r.getX(), r.getY(), std::max (0, r.getWidth()), std::max (0, r.getHeight()));
    setText (seed, false);
    setVisible (true);
    // The field must be visible before it can take the focus. Selecting the text afterwards lets
    // the first key typed replace the seed.
    grabKeyboardFocus();
    selectAll();
}

void NotePropEditor::returnKey()
{
    const int kind = propKind;
    // The kind is cleared before the callback and before hiding, since hiding a focused component
    // can run focusLost. A repeated Return then finds -1 and commits nothing.
    propKind = -1;
    if (kind >= 0 && onCommit)
        onCommit (kind, getText());
    setVisible (false);
    if (onFocusBack)
        onFocusBack();
}

void NotePropEditor::escapeKey()
{
    propKind = -1;
    setVisible (false);
    if (onFocusBack)
        onFocusBack();
}

// Closes without committing. The focus has already moved elsewhere, so onFocusBack isn't called,
// which would pull it away again.
void NotePropEditor::focusLost()
{
    propKind = -1;
    setVisible (false);
}

} // namespace veskdaw
