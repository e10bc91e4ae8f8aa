/*
 * Wires the widgets to the song store, the session and the window. Button clicks leave as commands
 * through Window, while grid changes from the box, the G key or the menu all meet in
 * setGridChoice(), which updates the fields, then the window, then the box. The swing slider
 * writes to the song only through commitSwing(), and tick() brings changes in the store back to
 * the save chip.
 */
#include "TopBarDock.h"

#include <session/SongSession.h>

namespace veskdaw
{
namespace
{
// Indexed by combo box id minus one. Ids start at 1 because a ComboBox uses 0 for "nothing
// selected".
const char* const gridLabels[] = { "snap: off", "snap: bar", "snap: 1/4", "snap: 1/8", "snap: 1/16", "snap: 1/32" };
}

TopBarDock::TopBarDock (SongSession& s, Window& w) : session (s), store (s.store), window (w) {}

// Only the sign of step counts, so -3 gives the same command as -1.
const char* TopBarDock::rowsCommand (int step) noexcept
{
    return step < 0 ? "view.rowsShorter" : step > 0 ? "view.rowsTaller" : "view.resetDensity";
}

void TopBarDock::addTo (juce::Component& parent, juce::Component* rowsParent)
{
    // Swing: the song's swing amount, committed when the drag ends.
    swingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    swingSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    swingSlider.setRange (0.5, 0.65, 0.005);
    swingSlider.setValue (0.5, juce::dontSendNotification);
    swingSlider.setTooltip ("swing");
    swingSlider.setTitle ("Swing amount");
    swingSlider.onDragEnd = [this] { commitSwing(); };
    parent.addAndMakeVisible (swingSlider);

    // Row density of the lanes.
    rowsLessBtn.setTooltip ("shorter lanes");
    rowsFitBtn.setTooltip ("lane height: fit");
    rowsMoreBtn.setTooltip ("taller lanes");
    rowsLessBtn.onClick = [this] { window.runCommand (rowsCommand (-1), {}); };
    rowsFitBtn.onClick = [this] { window.runCommand (rowsCommand (0), {}); };
    rowsMoreBtn.onClick = [this] { window.runCommand (rowsCommand (1), {}); };
    for (auto* b : { &rowsLessBtn, &rowsFitBtn, &rowsMoreBtn })
        (rowsParent != nullptr ? *rowsParent : parent).addChildComponent (b);

    // The producer panel on or off.
    agentBtn.setClickingTogglesState (true);
    agentBtn.setToggleState (true, juce::dontSendNotification);
    agentBtn.setTooltip ("show/hide the producer panel - F4 flips AGENT MODE (chat-first)");
    agentBtn.onClick = [this] { window.agentToggled(); };
    parent.addAndMakeVisible (agentBtn);

    // The snap grid shared by the lanes and the piano roll.
    for (int id = 1; id <= 6; ++id)
        gridBox.addItem (gridLabels[id - 1], id);
    // Selected without notification so that building the box does not reach gridChanged().
    gridBox.setSelectedId (gridChoice, juce::dontSendNotification);
    gridBox.setTooltip ("grid snap  -  G flips GRID <-> SLIP");
    gridBox.setTitle ("Grid snap");
    gridBox.onChange = [this] { setGridChoice (gridBox.getSelectedId()); };
    parent.addAndMakeVisible (gridBox);

    newSongBtn.setComponentID ("primary");
    newSongBtn.setTooltip ("start a new song");
    newSongBtn.onClick = [this] { window.runCommand ("file.new", {}); };
    parent.addAndMakeVisible (newSongBtn);

    // The save chip reads the store; a click saves at once.
    saveChip.isDirty = [this] { return store.autosaveCountdown > 0; };
    saveChip.countdownTicks = [this] { return store.autosaveCountdown; };
    saveChip.lastSaveMs = [this] { return store.lastSaveMs; };
    saveChip.onSaveNow = [this] { window.runCommand ("file.save", {}); };
    parent.addAndMakeVisible (saveChip);
}

void TopBarDock::layout (const Areas& a)
{
    swingSlider.setBounds (a.swing);
    agentBtn.setBounds (a.agent);
    gridBox.setBounds (a.grid);
    newSongBtn.setBounds (a.newSong);
    saveChip.setBounds (a.saveChip);
    // The layout leaves this slot empty when the toolbar row is too narrow, and the chip is then
    // hidden.
    saveChip.setVisible (! a.saveChip.isEmpty());
}

void TopBarDock::layoutRows (juce::Rectangle<int> less, juce::Rectangle<int> fit, juce::Rectangle<int> more, bool shown)
{
    rowsLessBtn.setBounds (less);
    rowsFitBtn.setBounds (fit);
    rowsMoreBtn.setBounds (more);
    for (auto* b : { &rowsLessBtn, &rowsFitBtn, &rowsMoreBtn })
    {
        // Raised after being shown, because these buttons can share a parent with other widgets
        // that would cover them; false leaves the keyboard focus where it is.
        b->setVisible (shown);
        if (shown)
            b->toFront (false);
    }
}

void TopBarDock::tick (bool title, bool songSync)
{
    if (title)
        saveChip.refresh();

    // A song file rewritten by another window is adopted when nothing here
    // plays, records, streams or runs a job on it.
    if (songSync)
    {
        const auto outcome = store.checkChangedElsewhere (window.syncBusy(), juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
        if (outcome == SongStore::SyncOutcome::adopted)
        {
            // The flash ends 700 ms from now on the millisecond counter, so a counter of 10000
            // gives 10700. The repaint shows it without waiting for the next title tick.
            saveChip.flashUntilMs = (juce::int32) (juce::Time::getMillisecondCounter() + 700);
            saveChip.repaint();
        }
    }
}

// Clamps first: 0 (no selection) becomes 1 and 9 becomes 6. Slip is not stored in lastGridChoice,
// so that field still holds the grid to return to.
void TopBarDock::setGridChoice (int id)
{
    gridChoice = juce::jlimit (1, 6, id < 1 ? 1 : id);
    if (gridChoice >= 2)
        lastGridChoice = gridChoice;
    // Called once both fields are set, so the window can read the new choice from them. It is
    // called even when the choice is the same as before.
    window.gridChanged();
    // Silent, otherwise the box's onChange would call back into this method.
    if (gridBox.getSelectedId() != gridChoice)
        gridBox.setSelectedId (gridChoice, juce::dontSendNotification);
}

// With 1/8 chosen (4), the first call stores 4 and sets 1; the second reads 4 back and restores
// it.
void TopBarDock::flipGrid()
{
    static const char* const texts[] = { "off", "bar", "1/4", "1/8", "1/16", "1/32" };
    if (gridChoice >= 2)
    {
        lastGridChoice = gridChoice;
        setGridChoice (1);
        session.status ("SLIP mode - free placement");
        return;
    }
    // Read before setGridChoice(), which overwrites lastGridChoice for a choice of 2 or more.
    const int back = lastGridChoice;
    setGridChoice (back >= 2 ? back : 5);
    lastGridChoice = back;
    session.status (juce::String ("GRID mode - ") + texts[gridChoice - 1]);
}

void TopBarDock::bindCommands (CommandTable& c)
{
    c.bind ("grid.flip", [this] { flipGrid(); });
    // A command without an argument means slip; other values are clamped by setGridChoice().
    c.bindArg ("edit.snap", [this] (const juce::var& id) { setGridChoice (id.isVoid() ? 1 : (int) id); });
    // The View menu's "Agent Dock" is the Agent toggle.
    c.bind ("view.agentDock", [this] {
        // Flipped silently and then reported by hand, so the window is told once, as after a
        // click.
        agentBtn.setToggleState (! agentBtn.getToggleState(), juce::dontSendNotification);
        window.agentToggled();
    });
}

void TopBarDock::commitSwing()
{
    const double amount = swingSlider.getValue();
    const double current = store.song.swing.amount;
    // The tolerance is far below the slider's 0.005 step, so it only filters out a drag that ends
    // where the song already is.
    if (std::abs (amount - current) < 1e-9)
        return;
    if (! session.setSwing (amount))
        swingSlider.setValue (store.song.swing.amount, juce::dontSendNotification); // refused: springs back
}

} // namespace veskdaw
