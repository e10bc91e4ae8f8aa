#pragma once
// What the tests on the real display share: a program's way with the
// display's complaints, and the message loop run as the program's runs.
// Include it right after the test framework (Xlib's macros would clash with
// its names) and before anything of JUCE: it brings JUCE's X11 headers in
// with the GUI module.

#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "TestEnv.h"

#include <functional>

namespace displaytest
{
#if JUCE_LINUX
inline int ignoreXError (::Display*, XErrorEvent*) { return 0; }
#endif

// A program's window system ignores the display's complaints (JUCE installs
// such a handler for applications); a test program would otherwise exit on
// the first one, and a display without a window manager lacks atoms a
// window's properties name. False where no X11 display is there.
inline bool likeAnApplication()
{
#if JUCE_LINUX
    auto* xws = juce::XWindowSystem::getInstance();
    if (xws == nullptr || ! xws->isX11Available())
        return false;
    juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
    return true;
#else
    return false;
#endif
}

// Runs the message loop for about ms milliseconds.
inline void pump (int ms)
{
    for (int t = 0; t < ms; t += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Runs it until done() holds, for up to ms milliseconds; whether it held.
inline bool pumpUntil (const std::function<bool()>& done, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace displaytest
