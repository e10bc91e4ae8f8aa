// Plug-in faces: the lane's and the mixer's face requests, the window around
// a face, its knobs written into the song as one undo step per gesture, the
// windows closed before every rebuild and opened again where they were, and
// the snapshot mode's face pictures.

#include "MainComponent.h"

#include <commands/Theme.h>
#include <faces/FaustFace.h>
#include <rack/RackChain.h>
#include <song/AtomicFile.h>

#include <limits>
#include <song/SongPaths.h>

#include <cstdio>

namespace
{
void printLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}
} // namespace

void MainComponent::wireLaneFace (TrackLane& lane, const LaneSpec& spec)
{
    if (spec.kind == LaneKind::track && ! spec.readOnly)
        lane.onOpenFace = [this, t = spec.trackIndex] (int n) { openFace (t, n); };
}

engine::Plugin* MainComponent::nthFacePlugin (int track, int n) const
{
    return faces::nthFacePlugin (songSession.edit(), store.song, track, n);
}

void MainComponent::openFace (int track, int n)
{
    auto* plugin = nthFacePlugin (track, n);
    if (plugin == nullptr)
    {
        setStatus ("no plugin there to open");
        return;
    }
    if (faceShelf.raise (plugin) != nullptr)
        return;
    const auto owner = store.song.tracks[(size_t) track].name;
    faces::FaceLabels labels;
    auto content = faces::makeFaceContent (*plugin, owner, labels);
    finishFaceWindow (std::move (content), plugin, faces::FaceSpot::onTrack (track, n), labels.title, labels.kindLabel, owner,
                      theme::trackColour (track));
}

void MainComponent::spawnFaceWindow (engine::Plugin* plugin, const juce::String& owner, juce::Colour colour, faces::FaceSpot spot)
{
    if (plugin == nullptr)
    {
        setStatus ("no plugin there to open");
        return;
    }
    if (faceShelf.raise (plugin) != nullptr)
        return;
    faces::FaceLabels labels;
    auto content = faces::makeFaceContent (*plugin, owner, labels);
    finishFaceWindow (std::move (content), plugin, spot, labels.title, labels.kindLabel, owner, colour);
}

engine::Plugin* MainComponent::facePluginAt (faces::FaceSpot spot) const
{
    if (spot.chain == faces::FaceSpot::Chain::track)
        return nthFacePlugin (spot.owner, spot.insert);
    if (updater == nullptr || updater->getEdit() == nullptr || ! spot.isSet())
        return nullptr;
    const veskdaw::rack::Target t { spot.chain == faces::FaceSpot::Chain::master ? veskdaw::rack::Kind::master : veskdaw::rack::Kind::bus,
                                    spot.owner };
    return veskdaw::rack::heardPlugin (updater->fxPlugins(), store.song, updater->getEngineSong(), t, spot.insert);
}

std::pair<juce::String, juce::Colour> MainComponent::faceOwner (faces::FaceSpot spot) const
{
    switch (spot.chain)
    {
        case faces::FaceSpot::Chain::track:
            return { spot.owner >= 0 && spot.owner < (int) store.song.tracks.size() ? store.song.tracks[(size_t) spot.owner].name
                                                                                      : juce::String(),
                     theme::trackColour (spot.owner) };
        case faces::FaceSpot::Chain::bus:
            return { veskdaw::rack::targetName (&store.song, { veskdaw::rack::Kind::bus, spot.owner }), theme::accentB };
        case faces::FaceSpot::Chain::master:
            return { "MASTER", theme::accent.interpolatedWith (theme::text, 0.55f) };
    }
    return {};
}

void MainComponent::finishFaceWindow (std::unique_ptr<juce::Component> content, engine::Plugin* plugin, faces::FaceSpot spot,
                                      const juce::String& title, const juce::String& kindLabel, const juce::String& owner,
                                      juce::Colour colour, std::optional<juce::Point<int>> position)
{
    // A generated face on a song track, a return bus or the master writes its
    // knobs into the song: each gesture is one undo step, saved at its end,
    // with a hand receipt, so the producer reads the tweak and the next
    // rebuild keeps it.
    if (auto* face = dynamic_cast<faces::FaustFace*> (content.get()); face != nullptr && spot.isSet())
    {
        face->onKnobMoved = [this, plugin, spot, owner] (engine::AutomatableParameter& param, float value) {
            const auto sp = faces::songParamFor (*plugin, param, value);
            if (sp.key.isEmpty())
                return;
            editRunner.step (veskdaw::EditKind::block, [&] (veskdaw::Song& s, veskdaw::Touch& touch) {
                veskdaw::EditOutcome out;
                if (faces::songParamChanges (s, spot, sp))
                {
                    touch();
                    faces::writeSongParam (s, spot, sp);
                    out.tool = "hand.face_knob";
                    if (spot.chain == faces::FaceSpot::Chain::track)
                        out.addTrack (owner);
                    out.summary = owner + ": " + sp.key + " = " + juce::String (sp.value, 3);
                }
                return out;
            });
        };
        face->onKnobReleased = [this] {
            if (editRunner.inGesture())
                editRunner.end();
        };
    }

    auto skin = faces::skinFor (title);
    skin.accent = colour;
    auto* chrome = new faces::Chrome (content.release(), true, skin, title, kindLabel + "  |  " + owner);
    auto window = std::make_unique<faces::FaceWindow> (title + " - " + owner, theme::bg.interpolatedWith (colour, 0.1f), chrome,
                                                          std::getenv ("VESKDAW_SNAPSHOT") == nullptr);
    auto* w = window.get();
    chrome->onClose = [w] { w->setVisible (false); };
    const auto at = position.value_or (getScreenPosition() + faces::cascadeOffset (faceShelf.size()));
    w->setTopLeftPosition (at);
    faceShelf.add (std::move (window), plugin, spot, title);
    w->setVisible (true);
    w->toFront (true);
    appendActivity ("[ui] " + title + " face open - design by hand; the agent sees your tweaks");
}

void MainComponent::closeFaceWindows()
{
    auto shown = faceShelf.closeAll();
    if (! shown.empty())
        later (0, [this, shown] { reopenFaces (shown); });
}

void MainComponent::reopenFaces (std::vector<faces::FaceShelf::Reopen> shown)
{
    for (auto& r : shown)
    {
        auto* plugin = facePluginAt (r.spot);
        if (plugin == nullptr || faceShelf.find (plugin) != nullptr)
            continue;
        faces::FaceLabels labels;
        const auto [owner, colour] = faceOwner (r.spot);
        auto content = faces::makeFaceContent (*plugin, owner, labels);
        if (labels.title != r.title)
            continue;   // the spot shows another plugin now
        finishFaceWindow (std::move (content), plugin, r.spot, labels.title, labels.kindLabel, owner, colour, r.position);
    }
}

void MainComponent::snapshotFaces (const juce::File& folder)
{
    if (std::getenv ("VESKDAW_SNAP_FACES") == nullptr || songSession.edit() == nullptr)
        return;
    const juce::String value (std::getenv ("VESKDAW_SNAP_FACES"));
    for (auto item : juce::StringArray::fromTokens (value, ",", ""))
    {
        const bool hasPos = item.containsChar (':');
        const auto name = (hasPos ? item.upToFirstOccurrenceOf (":", false, false) : item).trim();
        const int n = hasPos ? item.fromFirstOccurrenceOf (":", false, false).getIntValue() : -1;
        for (int t = 0; t < (int) store.song.tracks.size(); ++t)
        {
            const auto& track = store.song.tracks[(size_t) t];
            if (track.name != name)
                continue;
            auto* plugin = nthFacePlugin (t, n);
            if (plugin == nullptr)
                continue;
            auto labels = faces::labelsFor (*plugin, false);
            if (labels.kindLabel == "faust voice")
                labels.title = track.source.id;
            auto* face = new faces::FaustFace (*plugin, labels.title, track.name, labels.badge);
            printLine ("[face] " + labels.title + " | " + face->sectionCensus());
            faces::Chrome frame (face, true, faces::skinFor (labels.title), labels.title, labels.kindLabel + "  |  " + track.name);
            const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
            const auto target = folder.getChildFile ("face_" + veskdaw::safeFileStem (labels.title) + ".png");
            juce::MemoryOutputStream png;
            juce::String error;
            if (juce::PNGImageFormat().writeImageToStream (image, png)
                && veskdaw::writeFileAtomically (target, png.getData(), png.getDataSize(), &error))
                printLine ("[snapshot] " + target.getFileName() + " " + juce::String (image.getWidth()) + "x"
                           + juce::String (image.getHeight()));
            else
                printLine ("[snapshot] " + target.getFileName() + " not written" + (error.isEmpty() ? juce::String() : ": " + error));
        }
    }
}

void MainComponent::layoutStageVeil()
{
    const auto& r = layout;
    if (stageVeil.getParentComponent() == nullptr)
        addChildComponent (stageVeil);
    stageVeil.setBounds (r.stageVeil);
    stageVeil.level = r.veilAmount;
    stageVeil.stageArea = r.stageRect;
    stageVeil.chatArea = r.veilChatRect;
    feedStageVeil();
    stageVeil.setVisible (r.veilAmount > 0.001f);
    // every agent-mode panel stays above the veil
    stageVeil.toBack();
    stageVeil.repaint();
}

bool MainComponent::feedStageVeil()
{
    auto* e = getEdit();
    return stageVeil.showSong (store.song, e != nullptr ? quarterAtTime (e->getTransport().getPosition())
                                                        : std::numeric_limits<double>::lowest());
}

void MainComponent::tickStageVeil (bool fadeStep)
{
    // On even ticks the level moves towards agent mode; every step repaints
    // what the veil covers, so the veil is not opaque while it fades.
    if (const auto next = veskdaw::veilFadeStep (veilLevel, agentMode, fadeStep))
    {
        veilLevel = *next;
        stageVeil.setOpaque (false);
        resized();   // the layout copies the level into the veil and shows or hides it
        repaint();
    }
    // Fully shown, it hides everything beneath: nothing there needs painting.
    stageVeil.setOpaque (agentMode && veilLevel >= 0.999f && stageVeil.isVisible());
    // The song's facts and the section under the playhead, every tick; the
    // live rail is repainted when they change.
    if (stageVeil.isVisible() && feedStageVeil())
        stageVeil.repaint (stageVeil.liveRailBounds().getSmallestIntegerContainer().expanded (2));
}
