/*
 * Keeps a plugin's parameters, automation curves and modifier assignments, and makes plugins from
 * type names. A value set on a parameter goes into atomics, wakes the edit's playback if it
 * changed, and then reaches the listeners, directly or through the message thread. Edits to
 * curves, assignments or the parameter list instead run through Plugin::changed, which passes them
 * to the owning track or marks the edit's plan dirty. A plugin in no list reports nothing, so
 * parameters can be added while it is being constructed.
 */
#include "Plugin.h"
#include "Edit.h"
#include "Track.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace engine
{
//==============================================================================
float shapeCurveFraction (float x, float curve) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);
    // At curve 0 the formula below would be 0 / 0, so nearly straight curves return x itself.
    if (std::abs (curve) < 1.0e-4f)
        return x;
    // With curve 0.5, k is 3 and x = 0.5 gives (e^1.5 - 1) / (e^3 - 1), about 0.18; with curve
    // -0.5 it gives about 0.82.
    const double k = 6.0 * juce::jlimit (-1.0f, 1.0f, curve);
    return (float) ((std::exp (k * x) - 1.0) / (std::exp (k) - 1.0));
}

int AutomationCurve::addPoint (double time, float value, float curve, juce::UndoManager*)
{
    auto it = std::upper_bound (points.begin(), points.end(), time,
                                [] (double t, const Point& p) { return t < p.time; });
    // Taken before the insert, which invalidates the iterator.
    auto index = (int) std::distance (points.begin(), it);
    points.insert (it, Point { time, value, juce::jlimit (-1.0f, 1.0f, curve) });
    changed();
    return index;
}

void AutomationCurve::removePoint (int index, juce::UndoManager*)
{
    if (index >= 0 && index < (int) points.size())
    {
        points.erase (points.begin() + index);
        changed();
    }
}

void AutomationCurve::clear (juce::UndoManager*)
{
    if (! points.empty())
    {
        points.clear();
        changed();
    }
}

float AutomationCurve::getValueAt (double time) const noexcept { return valueAt (points, time); }

float AutomationCurve::valueAt (const std::vector<Point>& pts, double time) noexcept
{
    if (pts.empty())
        return 0.0f;
    // Besides holding the first value, this guarantees that the search below cannot return
    // begin(), so stepping back one point is valid.
    if (time < pts.front().time)
        return pts.front().value;
    // last point whose time <= t
    auto it = std::upper_bound (pts.begin(), pts.end(), time,
                                [] (double t, const Point& p) { return t < p.time; });
    // Where two points share a time, this is the later one: with values 0 and 1 both at 2 s, time
    // 2 s gives 1.
    auto& a = *(it - 1);
    if (it == pts.end())
        return a.value;
    auto& b = *it;
    const double len = b.time - a.time;
    if (len <= 0.0)
        return b.value;
    const auto x = (float) ((time - a.time) / len);
    // From value 0 at 1 s to 10 at 3 s with curve 0, time 1.5 s gives x = 0.25 and the result 2.5.
    return a.value + (b.value - a.value) * shapeCurveFraction (x, a.curve);
}

//==============================================================================
struct AutomatableParameter::AsyncNotifier : public juce::AsyncUpdater
{
    explicit AsyncNotifier (AutomatableParameter& p) : param (p) {}
    void handleAsyncUpdate() override { param.notifyListeners(); }
    AutomatableParameter& param;
};

// The default is snapped to a legal value first, and both atomics start from that member, so
// defaultValue must stay declared before them.
AutomatableParameter::AutomatableParameter (Plugin& o, const juce::String& id, const juce::String& n,
                                            juce::NormalisableRange<float> r, float def)
    : paramID (id), owner (o), name (n), range (r), defaultValue (r.snapToLegalValue (def)),
      baseValue (defaultValue), currentValue (defaultValue)
{
    curve.onChange = [this] { owner.changed(); };
}

AutomatableParameter::~AutomatableParameter()
{
    // The notifier holds a reference to this parameter, so an update still pending must not be
    // delivered after it is gone.
    if (asyncNotifier != nullptr)
        asyncNotifier->cancelPendingUpdate();
}

void AutomatableParameter::setParameter (float value, juce::NotificationType nt)
{
    // Limits to the range but does not snap to its interval, unlike the default value in the
    // constructor.
    value = juce::jlimit (range.start, range.end, value);
    const auto old = baseValue.exchange (value);
    currentValue.store (value);   // the next block overwrites it when automation is active
    // Comes before the notification check, so a silent change still wakes resting playback.
    if (old != value)
        owner.edit.wakePlayback();

    if (nt == juce::dontSendNotification || old == value)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // A sync request calls the listeners on whichever thread this is; on the message thread even
    // an async request is delivered at once. Without a message manager, other requests notify
    // nobody.
    if (nt == juce::sendNotificationSync || (mm != nullptr && mm->isThisTheMessageThread()))
    {
        notifyListeners();
    }
    else if (mm != nullptr)
    {
        // only reached off the message thread; the notifier is made on first use there,
        // so callers on real-time threads must use dontSendNotification
        if (asyncNotifier == nullptr)
            asyncNotifier = std::make_unique<AsyncNotifier> (*this);
        // Triggers that arrive before delivery merge into one call, so listeners should read the
        // parameter's value then rather than count calls.
        asyncNotifier->triggerAsyncUpdate();
    }
}

void AutomatableParameter::setNormalisedParameter (float normalised, juce::NotificationType nt)
{
    setParameter (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)), nt);
}

void AutomatableParameter::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.currentValueChanged (*this); });
}

ModifierAssignment* AutomatableParameter::addModifier (Modifier& m, float value, float offset, float c)
{
    // The Ptr keeps the modifier alive while assigned. The returned pointer points into the
    // vector, so adding or removing assignments can invalidate it.
    assignments.push_back ({ Modifier::Ptr (&m), value, offset, c });
    owner.changed();
    return &assignments.back();
}

void AutomatableParameter::removeModifier (Modifier& m)
{
    auto before = assignments.size();
    // Drops every assignment of this modifier, since addModifier accepts the same one more than
    // once.
    assignments.erase (std::remove_if (assignments.begin(), assignments.end(),
                                       [&] (const ModifierAssignment& a) { return a.modifier.get() == &m; }),
                       assignments.end());
    if (before != assignments.size())
        owner.changed();
}

//==============================================================================
Plugin::Plugin (PluginCreationInfo info)
    : edit (info.edit), state (info.state)
{
    if (! state.isValid())
        state = juce::ValueTree ("PLUGIN");
    // A state without the property counts as enabled, and changes to it are not undoable.
    enabledProperty.referTo (state, "enabled", nullptr, true);
    // isEnabled reads this atomic copy, so the audio thread need not touch the state tree.
    enabled.store (enabledProperty.get());
}

Plugin::~Plugin() = default;

juce::UndoManager* Plugin::getUndoManager() const noexcept { return edit.getUndoManagerPtr(); }

void Plugin::setEnabled (bool e)
{
    if (enabled.exchange (e) != e)
        edit.wakePlayback();
    if (enabledProperty.get() != e)
        enabledProperty = e;
}

AutomatableParameter* Plugin::addParam (const juce::String& id, const juce::String& name,
                                        juce::NormalisableRange<float> range, float def)
{
    // The existing parameter keeps its own name, range and default; the ones passed in are
    // ignored.
    if (auto* existing = getAutomatableParameterByID (id))
        return existing;
    // Each parameter is allocated on its own, so pointers handed out stay valid when the vector
    // grows.
    parameters.push_back (std::make_unique<AutomatableParameter> (*this, id, name, range, def));
    changed();
    return parameters.back().get();
}

AutomatableParameter* Plugin::getAutomatableParameter (int index) const noexcept
{
    return index >= 0 && index < (int) parameters.size() ? parameters[(size_t) index].get() : nullptr;
}

AutomatableParameter* Plugin::getAutomatableParameterByID (const juce::String& id) const noexcept
{
    for (auto& p : parameters)
        if (p->paramID == id)
            return p.get();
    return nullptr;
}

std::vector<AutomatableParameter*> Plugin::getAutomatableParameters() const
{
    std::vector<AutomatableParameter*> r;
    for (auto& p : parameters)
        r.push_back (p.get());
    return r;
}

AudioTrack* Plugin::getOwnerTrack() const noexcept
{
    return ownerList != nullptr ? ownerList->getOwnerTrack() : nullptr;
}

void Plugin::deleteFromParent()
{
    if (ownerList != nullptr)
        ownerList->removePlugin (*this);
}

void Plugin::changed()
{
    // A list without a track has no track to tell, so the edit's plan is marked directly.
    if (auto* t = getOwnerTrack())
        t->changed();
    else if (ownerList != nullptr)
        edit.markPlanDirty (false);
}

//==============================================================================
void PluginTypeRegistry::registerType (const juce::String& typeName, Factory f)
{
    for (auto& e : factories)
        if (e.first == typeName)
        {
            // Registering a name again replaces its factory in place, so names stay unique and
            // keep their order.
            e.second = std::move (f);
            return;
        }
    factories.emplace_back (typeName, std::move (f));
}

bool PluginTypeRegistry::isRegistered (const juce::String& typeName) const
{
    for (auto& e : factories)
        if (e.first == typeName)
            return true;
    return false;
}

juce::StringArray PluginTypeRegistry::getTypeNames() const
{
    juce::StringArray names;
    for (auto& e : factories)
        names.add (e.first);
    return names;
}

Plugin::Ptr PluginTypeRegistry::create (const juce::String& typeName, Edit& edit, juce::ValueTree state, bool isNew) const
{
    for (auto& e : factories)
        if (e.first == typeName)
        {
            if (! state.isValid())
                state = juce::ValueTree ("PLUGIN");
            // A ValueTree shares its data between copies, so this also writes the type into the
            // caller's tree, replacing a different one.
            state.setProperty ("type", typeName, nullptr);
            return e.second (PluginCreationInfo { edit, state, isNew });
        }
    return {};
}

} // namespace engine
