#pragma once
// Chat text layout: turns a message into display lines of styled runs and
// gives its height for a message width. Pure functions over one message.

#include "ChatTypes.h"

#include <deque>

namespace veskdaw::chatlayout
{

// Texts taller than this show collapsed (with a toggle row) until expanded.
constexpr float kCollapseAbove = 248.0f;
constexpr float kToggleRow = 18.0f;

// The message width for a viewport width.
float messageWidth (int viewportWidth);

// Lays out one message for the message width and sets its height.
void measure (ChatMsg& msg, float width);

// Word-wrapped layout; plain = true skips the markdown.
void layoutText (ChatMsg& msg, const juce::String& text, juce::Colour colour, bool plain, float maxWidth);

// The runs of one markdown source line (text, font and colour only).
std::vector<ChatRun> lineRuns (const juce::String& line, juce::Colour colour);

// Appends the runs of one stretch of inline markdown (`code`, **strong**).
void inlineRuns (std::vector<ChatRun>& runs, const juce::String& text, const juce::Font& font, juce::Colour colour);

// Row height of a perception table at the given width.
float tensorRowH (float width, const juce::String& text);

// Line colours of reports and perception tables.
juce::Colour reportLineColour (const juce::String& line);
juce::Colour perceptionRowColour (int k, int lineCount);

// The width a bubble's text may take at the message width.
inline float bubbleTextWidth (float width) { return (width - 20.0f) * 0.87f - 26.0f; }

// The room left above the messages when they do not fill the column (the
// viewport's height less theirs); the first message starts kMessagesTop
// below it.
constexpr float kMessagesTop = 8.0f;
float topGap (float viewportHeight, float messagesHeight);

// The welcome of a young conversation, laid out in the room above the
// messages: the sparkle with its line and hint, the three cards (with their
// subtitles when there is room) and the two starters. A part that does not
// fit gives way whole, the starters first, then the subtitles, the cards and
// the head; what shows stays inside the room, clear of the first message.
struct WelcomeLayout
{
    bool head = false;
    juce::Rectangle<float> halo, spark, title, hint;
    std::vector<juce::Rectangle<float>> cards;      // none or all three
    bool subtitles = false;
    std::vector<juce::Rectangle<float>> starters;   // none or both

    // The lowest edge of what shows (0 when nothing does).
    float bottom() const;
};

extern const char* const welcomeCardTitles[3];
extern const char* const welcomeCardSubtitles[3];
extern const char* const welcomeStarters[2];
juce::Font welcomeStarterFont();

WelcomeLayout welcomeLayout (float gap, float width);

// Text positions on screen: the character under x in a display line, and
// the x of character n (both relative to the text origin).
int charInLine (const ChatDispLine& line, float x);
float xAtChar (const ChatDispLine& line, int n);
int lineLength (const ChatDispLine& line);

// The position under a content point, from each message's last-paint place.
ChatSelPt posToSel (const std::deque<ChatMsg>& msgs, juce::Point<float> p);
bool overText (const std::deque<ChatMsg>& msgs, juce::Point<float> p);

// The selected text between two positions (pieces joined by a blank line).
juce::String selectionText (const std::deque<ChatMsg>& msgs, ChatSelPt a, ChatSelPt b);
// The whole conversation as text, one prefixed line per message.
juce::String conversationText (const std::deque<ChatMsg>& msgs);

} // namespace veskdaw::chatlayout
