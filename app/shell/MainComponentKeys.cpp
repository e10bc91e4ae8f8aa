// MainComponent: the keyboard map and the key handling chain.

#include "MainComponent.h"

#include <producer/AskContext.h>
#include <producer/ModelChoice.h>
#include <producer/ProducerPickers.h>

#include <commands/KeymapBuiltIns.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

namespace
{
juce::File overlayFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/keymap.json");
}
} // namespace

void MainComponent::buildKeymap()
{
    // The palette's hits point into the table about to go.
    paletteHits.clear();
    paletteDrop.setVisible (false);
    keymap.clear();
    KeymapHooks h;
    h.promptFocused = [this] { return promptBox.getEditor().hasKeyboardFocus (true); };
    h.liveShowing = [this] { return currentView() == 2; };
    h.uiScale = [this] { return uiScale; };
    h.togglePlay = [this] { togglePlay(); };
    h.toggleLoop = [this] { loopBtn.triggerClick(); };
    h.home = [this] {
        if (auto* e = getEdit())
            e->getTransport().setPosition (0.0);
        viewStart = 0.0;
    };
    h.setView = [this] (int v) { setView (v); };
    h.scoreShowing = [this] { return currentView() == 3; };
    h.toggleScore = [this] { setView (currentView() == 3 ? 0 : 3); };
    h.launchScene = [this] (int n) { liveGrid.launchScene (n); };
    h.setUiScale = [this] (double s) { setUiScale (s); };
    h.undo = [this] { undo(); };
    h.showInlineAsk = [this] { showInlineAsk(); };
    h.zoom = [this] (int direction) {
        // + and - zoom the timeline about the middle of what shows.
        const double ppb = juce::jmax (1.0e-6, lanes.empty() ? pxPerBeat : lanes.front()->effPpb());
        handleWheel (viewStart + 0.5 * laneCanvasWidth() / ppb, direction > 0 ? 1.0 : -1.0, true);
    };
    h.toggleFable = [this] {
        // As "/fable" alone in the prompt: flips the model selector.
        const auto fable = veskdaw::parseFableAsk ("/fable", modelChoice->currentId());
        setModelChoice (fable.pick, true);
    };
    h.redo = [this] { redo(); };
    h.save = [this] {
        saveNow();
        setStatus ("saved " + store.songName);
    };
    h.clickVoice = [this] { micBtn.triggerClick(); };
    wireEditKeys (h);
    addBuiltInActions (keymap, h);

    const auto dialect = currentDialect();
    if (dialect.isNotEmpty() && dialect != "fresh")
    {
        const auto file = veskdaw::veskdawRoot().getChildFile ("app/keymaps").getChildFile (veskdaw::safeFileStem (dialect) + ".json");
        const int n = keymap.loadDialect (file);
        if (n > 0)
            appendActivity ("[ui] keymap dialect '" + dialect + "': " + juce::String (n) + " bindings");
    }
    const int mine = keymap.loadUserOverlay (overlayFile());
    if (mine > 0)
        appendActivity ("[ui] keymap: " + juce::String (mine) + " user bindings loaded");
}

juce::String MainComponent::currentDialect() const
{
    return Keymap::dialectOf (overlayFile());
}

void MainComponent::setDialect (const juce::String& name)
{
    Keymap::storeDialect (overlayFile(), name);
    buildKeymap();
    setStatus ("keymap dialect -> " + name + " (your own rebinds still win; '?' re-inked)");
    repaint();
}

bool MainComponent::keyPressed (const juce::KeyPress& press)
{
    if (helpShown)
    {
        helpShown = false;
        repaint();
        return true;
    }
    if (press == juce::KeyPress (juce::KeyPress::escapeKey) && cancelMidiLearn())
        return true;
    // Escape leaves the roll (the roll itself used it to clear a selection).
    if (press == juce::KeyPress (juce::KeyPress::escapeKey) && isRollShown())
    {
        closeRoll();
        return true;
    }
    if (press.getTextCharacter() == '?' || press == juce::KeyPress (juce::KeyPress::F1Key))
    {
        helpShown = true;
        repaint();
        return true;
    }
    if (editKeyPressed (press))
        return true;
    return keymap.handle (press);
}

bool MainComponent::GlobalKeys::keyPressed (const juce::KeyPress& press, juce::Component*)
{
    const auto mods = press.getModifiers();
    if (! mods.isCtrlDown() && ! mods.isCommandDown())
        return false;
    const auto c = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) press.getKeyCode());
    if (c == 'Z' && ! mods.isShiftDown())
        owner.undo();
    else if (c == 'Z' || c == 'Y')
        owner.redo();
    else if (c == 'S')
    {
        owner.saveNow();
        owner.setStatus ("saved " + owner.store.songName);
    }
    else
        return false;
    return true;
}
