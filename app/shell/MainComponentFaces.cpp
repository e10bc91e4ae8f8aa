// Plug-in faces: the lane's and the mixer's face requests, the window around
// a face, its knobs written into the song as one undo step per gesture, the
// windows closed before every rebuild and opened again where they were, and
// the snapshot mode's face pictures.

#include "MainComponent.h"

#include <commands/Theme.h>
#include <faces/FaustFace.h>
#include <song/AtomicFile.h>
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
    if (auto* open = faceShelf.find (plugin))
    {
        open->setVisible (true);
        open->toFront (true);
        return;
    }
    const auto owner = store.song.tracks[(size_t) track].name;
    faces::FaceLabels labels;
    auto content = faces::makeFaceContent (*plugin, owner, labels);
    finishFaceWindow (std::move (content), plugin, { track, n }, labels.title, labels.kindLabel, owner,
                      theme::trackColour (track));
}

void MainComponent::spawnFaceWindow (engine::Plugin* plugin, const juce::String& owner, juce::Colour colour)
{
    if (plugin == nullptr)
    {
        setStatus ("no plugin there to open");
        return;
    }
    if (auto* open = faceShelf.find (plugin))
    {
        open->setVisible (true);
        open->toFront (true);
        return;
    }
    faces::FaceLabels labels;
    auto content = faces::makeFaceContent (*plugin, owner, labels);
    finishFaceWindow (std::move (content), plugin, {}, labels.title, labels.kindLabel, owner, colour);
}

void MainComponent::finishFaceWindow (std::unique_ptr<juce::Component> content, engine::Plugin* plugin, faces::FaceSpot spot,
                                      const juce::String& title, const juce::String& kindLabel, const juce::String& owner,
                                      juce::Colour colour, std::optional<juce::Point<int>> position)
{
    // A generated face on a song track writes its knobs into the song: each
    // gesture is one undo step, saved at its end, with a hand receipt, so the
    // producer reads the tweak and the next rebuild keeps it.
    if (auto* face = dynamic_cast<faces::FaustFace*> (content.get()); face != nullptr && spot.track >= 0)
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
        auto* plugin = nthFacePlugin (r.spot.track, r.spot.insert);
        if (plugin == nullptr || faceShelf.find (plugin) != nullptr)
            continue;
        faces::FaceLabels labels;
        const auto owner = store.song.tracks[(size_t) r.spot.track].name;
        auto content = faces::makeFaceContent (*plugin, owner, labels);
        if (labels.title != r.title)
            continue;   // the spot shows another plugin now
        finishFaceWindow (std::move (content), plugin, r.spot, labels.title, labels.kindLabel, owner,
                          theme::trackColour (r.spot.track), r.position);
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
    const auto& song = store.song;
    stageVeil.key = song.key;
    stageVeil.bpm = song.bpm;
    stageVeil.lengthBars = juce::roundToInt (song.lengthBars);
    stageVeil.trackCount = (int) song.tracks.size();
    stageVeil.sectionNames.clear();
    for (const auto& s : song.sections)
        stageVeil.sectionNames.add (s.name);
    stageVeil.setVisible (r.veilAmount > 0.001f);
    // every agent-mode panel stays above the veil
    stageVeil.toBack();
    stageVeil.repaint();
}
