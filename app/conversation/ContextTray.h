#pragma once
// What the next ask carries besides its text: the context chips (pins the
// user dropped plus the automatic chips of the current selections) and the
// song's attachment folder. The logic here runs without a window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veskdaw
{

class Subprocess;

namespace context
{

struct Pin
{
    juce::String kind, id;
    juce::String key() const { return kind + "|" + id; }
};

// The pin a dropped description asks for: "CTX\nkind\nid", "GROOVES\nid",
// anything else with a second line pins ("lib", line 2). None without two lines.
std::optional<Pin> pinFromDrop (const juce::String& description);

// Adds a pin unless its key is already pinned; true when added.
bool addPin (juce::StringArray& pins, const Pin& pin);

// The tray's list: "pin:" + each pin, then the automatic chips not equal to a pin.
juce::StringArray chipList (const juce::StringArray& pins, const juce::StringArray& automatic);

// "bars|bars 3-4" for a time range given as bar positions (0-based, fractional).
juce::String barsChip (double startBar, double endBar);

// The chip's colour by its kind ("notes#2" asks trackColour for track 2).
juce::Colour chipColour (const juce::String& chip, const std::function<juce::Colour (int)>& trackColour);

//==============================================================================
// The attachment folder of a song: songs/.attach/<song> under the payload
// root; the song name never reaches outside that folder.
juce::File attachmentFolder (const juce::File& payloadRoot, const juce::String& songName);

// Copies the files into the folder (created on demand). A name already taken
// by a file with other contents becomes name_2, name_3 ...; a file with the
// same contents is overwritten. Returns the names copied, in order.
juce::StringArray attachFiles (const juce::Array<juce::File>& files, const juce::File& folder);

// The status line after attaching.
juce::String attachStatus (const juce::StringArray& names, const juce::String& songName);

struct Listing
{
    juce::Array<juce::File> files;   // newest first, at most 12
    int more = 0;                    // further files not listed
};
Listing listAttachments (const juce::File& folder);

// Opens files with the system's viewer: "xdg-open" with the path as its one
// argument, never through a shell. Keeps the launcher processes until they end.
class Opener
{
public:
    Opener();
    ~Opener();
    juce::StringArray argvFor (const juce::File& file) const { return { program, file.getFullPathName() }; }
    bool open (const juce::File& file);
    juce::String program { "xdg-open" };

private:
    std::vector<std::unique_ptr<Subprocess>> running;
};

} // namespace context
} // namespace veskdaw
