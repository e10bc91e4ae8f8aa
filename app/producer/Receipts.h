#pragma once
// Receipts (receipts.jsonl): the producer's receipts become cards on the two
// action rails; the program's own hand-edit receipts are appended here too.

#include "JsonLines.h"

#include <juce_core/juce_core.h>

namespace veskdaw
{

// ActionCard kinds, as the rails number them.
enum class CardKind { Devices = 0, Sound = 1, Mix = 2, Sends = 3, Motion = 4, Master = 5, Buses = 6, Ears = 7 };

struct RailCard
{
    CardKind kind;
    juce::String label;   // the receipt's tool
    juce::String target;  // a track name, "buses" or "master"
    juce::String summary;
    bool songLevel = false; // right rail
};

// The cards of one receipt for the current song; none for hand receipts,
// other songs, non-objects or receipts without a field list.
std::vector<RailCard> routeReceipt (const juce::var& receipt, const juce::String& currentSong);

class ReceiptReader
{
public:
    explicit ReceiptReader (juce::File receiptsFile) : tail (std::move (receiptsFile)) {}
    void startAtEnd() { tail.startAtEnd(); }
    // The cards of every new complete receipt line, in file order.
    std::vector<RailCard> poll (const juce::String& currentSong);

private:
    JsonLinesTail tail;
};

// One hand receipt as its line (without the line end); `nowMs` is the time in
// milliseconds since 1970.
juce::String handReceiptLine (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary,
                              const juce::String& song, juce::int64 nowMs);

// Appends the line and a line feed; false when the file cannot be opened.
bool appendHandReceipt (const juce::File& receiptsFile, const juce::String& line);

} // namespace veskdaw
