#pragma once
// The note property editor: the texts the roll's PITCH, VEL, AT and LEN chips
// seed and accept, applied to every selected note, and the small inline text
// editor that opens over a chip. The logic runs without a window on a note
// list it is given (the roll hands it a copy and the result to the song's
// owner); the editor reports its text through onCommit.

#include "pianoroll/NoteNames.h"
#include "song/Song.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace veskdaw
{

class NoteProps
{
public:
    enum Kind { pitch = 0, velocity = 1, position = 2, length = 3 };

    // The chip's seed text for the selected notes that exist: the shared
    // pitch name or velocity (0..127), the earliest position, the shared
    // length; empty when the selection disagrees or is empty.
    static juce::String seed (int kind, const std::vector<SongNote>& notes, const std::set<unsigned>& selection,
                              const Song* song);

    // Applies a typed text to every selected note of `notes` (the open track
    // of `song`). False, with nothing changed, when the text is not accepted
    // for the kind or the selection is empty.
    static bool commit (int kind, const juce::String& text, std::vector<SongNote>& notes,
                 const std::set<unsigned>& selection, const Song& song);

    // The texts each kind accepts.
    static std::optional<int> parseVelocity (const juce::String& text);                   // 1..127
    static std::optional<double> parseLength (const juce::String& text);                  // beats, > 0
    static std::optional<double> parsePosition (const juce::String& text, const Song* song); // beats, >= 0

    // After a pitch commit: whether the roll's rows must be rebuilt (the
    // compact and drum rows span only the used pitches; folded rows must
    // hold every used pitch).
    static bool pitchNeedsRows (int newPitch, int firstRowPitch, int lastRowPitch, bool compactOrDrum, bool folded);
};

// The inline editor over a chip: seeded, all selected, Return commits,
// Escape closes and gives the focus back, losing the focus closes.
class NotePropEditor : public juce::TextEditor
{
public:
    NotePropEditor();

    // Opens over the chip's rectangle (grown 6 px sideways, 2 px up and down).
    void open (int kind, const juce::String& seed, juce::Rectangle<float> chip);
    int kind() const { return propKind; }

    std::function<void (int kind, const juce::String& text)> onCommit;
    std::function<void()> onFocusBack; // the roll takes the keyboard focus again

    // The key and focus paths, also run by the text editor's own callbacks.
    void returnKey();
    void escapeKey();
    void focusLost();

private:
    int propKind = -1;
};

} // namespace veskdaw
