#pragma once
// The top bar's own controls as one group: the swing slider, the lane row
// density buttons, the Agent toggle, the "Grid snap" box, "+ NEW" and the
// save chip. The group owns them and the grid choice (with the grid G flips
// back to from SLIP), commits the swing when a drag ends (springing back when
// the song session refuses it), feeds the save chip from the song store,
// adopts a song file rewritten by another window, and tells the window the
// rest through Window. The top bar (TopBar) places the widgets through
// layout(); the row density buttons sit by the ruler (layoutRows).

#include <commands/CommandTable.h>
#include <commands/SaveChip.h>

#include <song/SongStore.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class SongSession;

class TopBarDock
{
public:
    // What the top bar's controls need of the window itself.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The Agent toggle flipped: the chat column comes or goes.
        virtual void agentToggled() = 0;
        // The grid choice changed: the lanes and the roll take its snap.
        virtual void gridChanged() = 0;
        // A button's command ("+ NEW", the save chip, the row density
        // buttons), as the keys and menus run it.
        virtual bool runCommand (const juce::String& id, const juce::var& arg) = 0;
        // Something plays, records, streams or runs a job on the song: a
        // rewrite by another window waits.
        virtual bool syncBusy() = 0;
    };

    TopBarDock (SongSession&, Window&);

    juce::Slider swingSlider;
    juce::TextButton rowsLessBtn { "-" }, rowsFitBtn { "=" }, rowsMoreBtn { "+" };
    juce::TextButton agentBtn { "Agent" }, newSongBtn { "+ NEW" };
    juce::ComboBox gridBox;
    SaveChip saveChip;

    // "Grid snap": 1 slip, 2 bar, 3 quarter, 4 eighth, 5 16th, 6 32nd; and
    // the grid G flips back to from SLIP.
    int gridChoice = 5, lastGridChoice = 5;

    // The controls made children of `parent`, the row buttons of `rowsParent`
    // (the ruler's window; `parent` when none), hidden until layoutRows
    // shows them.
    void addTo (juce::Component& parent, juce::Component* rowsParent = nullptr);

    struct Areas
    {
        juce::Rectangle<int> swing, agent, grid, newSong, saveChip;
    };
    void layout (const Areas&);
    // The row density buttons beside the ruler.
    void layoutRows (juce::Rectangle<int> less, juce::Rectangle<int> fit, juce::Rectangle<int> more, bool shown);

    // A UI tick: the save chip's text when the title is due, and when the
    // sync check is due, a song file rewritten by another window adopted
    // (the chip flashes) unless something is busy on the song.
    void tick (bool title, bool songSync);

    // 1..6 (below 1: slip); the box follows.
    void setGridChoice (int id);
    // G: SLIP and back to the grid it left (1/16 before any), said on the
    // status line.
    void flipGrid();
    // G, and the Edit menu's Snap Grid items (the same choice as the box).
    void bindCommands (CommandTable&);
    // The slider's amount into the song when it differs.
    void commitSwing();
    // The row density buttons' commands: -1 shorter lanes, 0 fit, 1 taller.
    static const char* rowsCommand (int step) noexcept;
    juce::Button& rowsButton (int step) noexcept { return step < 0 ? rowsLessBtn : step > 0 ? rowsMoreBtn : rowsFitBtn; }

private:
    SongSession& session;
    SongStore& store;
    Window& window;
};

} // namespace veskdaw
