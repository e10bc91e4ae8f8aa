/*
 * Connects six command-side interfaces to the window, one small adapter each, so the command code
 * depends on an abstract Window and not on MainComponent. The adapters keep no copies: the UI
 * scale, the current view and the song are read from the hub at each call, and changes go to the
 * hub or to the part of it that handles them. Outcomes come back as bool where the interface has
 * one, while messages go out through status, activity or narrate.
 */
#pragma once
// What the command groups of app/commands and app/conversation need of the
// window: the command dock (the table's bindings, the menus' state, the
// keyboard map's change), the song's file and history commands, the view
// commands, the producer's commands, the track menus and the plug-in
// rescan. Each forwards to the hub.

#include "shell/MainComponent.h"

struct MainComponent::CommandWindow final : veskdaw::CommandDock::Window
{
    explicit CommandWindow (MainComponent& w) : hub (w) {}
    void bindCommands (veskdaw::CommandTable& c) override { hub.bindCommands (c); }
    void menuState (veskdaw::MenuState& st) override { hub.fillMenuState (st); }
    // Lets go of the palette, so one made under the old key map isn't kept through the change.
    void keymapChanging() override { hub.palette.reset(); }
    void status (const juce::String& t) override { hub.setStatus (t); }
    void activity (const juce::String& line) override { hub.appendActivity (line); }
    void stirred() override { hub.stirred(); }
    void repaint() override { hub.repaint(); }
    MainComponent& hub;
};

struct MainComponent::SongWindow final : veskdaw::SongCommands::Window
{
    explicit SongWindow (MainComponent& w) : hub (w) {}
    bool saveNow() override { return hub.saveNow(); }
    // Undo and redo go straight to the song session, whereas saving and loading go through the
    // window's own functions.
    bool undo() override { return hub.songSession.undo(); }
    bool redo() override { return hub.songSession.redo(); }
    bool loadSong (const juce::File& f) override { return hub.loadSong (f); }
    // The bool that open gives is dropped here; RoadWindow::openFile passes it on.
    void reveal (const juce::File& f) override { hub.opener.open (f); }
    void narrate (int level, const juce::String& text) override { hub.narrate (level, text); }
    void status (const juce::String& t) override { hub.setStatus (t); }
    void activity (const juce::String& line) override { hub.appendActivity (line); }
    void madeNew() override { hub.newSongMade(); }
    MainComponent& hub;
};

struct MainComponent::ViewWindow final : veskdaw::ViewCommands::Window
{
    explicit ViewWindow (MainComponent& w) : hub (w) {}
    void zoom (int direction) override { hub.zoomTimelineOrRoll (direction); }
    void fit() override;
    double uiScale() override { return hub.uiScale; }
    void setUiScale (double scale) override { hub.setUiScale (scale); }
    int currentView() override { return hub.currentView(); }
    void setView (int view) override { hub.setView (view); }
    bool helpShown() override { return hub.helpShown; }
    void setHelp (bool shown) override;
    bool agentMode() override { return hub.agentMode; }
    void setAgentMode (bool on) override { hub.setAgentMode (on); }
    void foldAll (bool fold) override { hub.arrangement.foldAll (fold); }
    void rowDensity (int step) override { hub.stepRowDensity (step); }
    // The hook may be unset, and -1 then stands for no track, so test the result before using it
    // as an index.
    int primaryTrack() override { return hub.primaryTrackHook ? hub.primaryTrackHook() : -1; }
    // The false leaves the opening unforced; ChecksWindow::openRoll lets its caller choose that
    // flag.
    void openRoll (int track) override { hub.openRoll (track, false); }
    void deleteTrack (int track) override { hub.deleteTrack (track); }
    void status (const juce::String& t) override { hub.setStatus (t); }
    MainComponent& hub;
};

struct MainComponent::AgentWindow final : veskdaw::AgentCommands::Window
{
    explicit AgentWindow (MainComponent& w) : hub (w) {}
    void fable() override;
    // Uses the button's own click, so the command and the mouse share one path. JUCE posts the
    // click as a message, so it is handled after this call returns.
    void voice() override { hub.micBtn.triggerClick(); }
    void inlineAsk() override { hub.showInlineAsk(); }
    void apiKey() override { hub.promptForKey(); }
    void keep() override { hub.decideProposal (true); }
    void restartProducer() override { hub.sidecar->restart(); }
    void toggleMock() override { hub.sidecar->toggleMock(); }
    MainComponent& hub;
};

struct MainComponent::MenusWindow final : veskdaw::TrackMenus::Window
{
    explicit MenusWindow (MainComponent& w) : hub (w) {}
    const veskdaw::Song& song() override { return hub.store.song; }
    std::vector<std::string> dspNames() override;
    juce::StringArray pluginNames() override;
    bool addTrack (const veskdaw::SongTrack& t) override { return hub.songSession.addTrack (t); }
    bool runCommand (const juce::String& id, const juce::var& arg) override { return hub.runCommand (id, arg); }
    // Counts the lane selection, while clipboardNotes() counts the copied block, so either can be
    // zero when the other isn't.
    int selectedNotes() override { return hub.laneSel.noteCount(); }
    int selectedClips() override;
    int clipboardNotes() override { return (int) hub.blockClip.notes.size(); }
    MainComponent& hub;
};

struct MainComponent::PluginScanWindow final : veskdaw::PluginScanJob::Window
{
    explicit PluginScanWindow (MainComponent& w) : hub (w) {}
    // The callback is moved on to the hub, so whatever it captures must still be valid when the
    // delay has passed.
    void later (int ms, std::function<void()> fn) override { hub.later (ms, std::move (fn)); }
    void narrate (int level, const juce::String& text) override { hub.narrate (level, text); }
    void status (const juce::String& line) override { hub.setStatus (line); }
    void activity (const juce::String& line) override { hub.appendActivity (line); }
    int reloadKnown() override;
    MainComponent& hub;
};
