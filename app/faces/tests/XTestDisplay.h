#pragma once
// The test display as a window manager would leave it, and what a native
// editor embedded into a window looks like on it, read back from the X server.
//
// Under xvfb-run there is no window manager, so the window-manager atoms
// (WM_STATE, _NET_WM_STATE, WM_PROTOCOLS, ...) do not exist on the server.
// JUCE looks them up only if they exist, then asks a new desktop window for
// its WM_STATE with atom None: the server answers BadAtom. A JUCE application
// has an X error handler that ignores it; a test program is not one, so
// Xlib's default handler prints the error and ends the process. Making the
// atoms exist before JUCE opens the display leaves the server as a window
// manager would and the windows work as they do in the program.

namespace xtest
{
// Interns the window-manager atoms on $DISPLAY over a connection kept open
// for the life of the process; false when there is no display.
bool internWindowManagerAtoms();

struct EmbeddedClient
{
    bool found = false;          // the host window has a child window
    bool viewable = false;       // it and every window above it are mapped
    bool insideTopLevel = false; // the host window lies inside `topLevel`
    int width = 0, height = 0;
    unsigned int pixel = 0;      // 0xRRGGBB at (4, 4) of the client, read from the screen
};

// The client window that an XEmbed host window `host` holds.
EmbeddedClient embeddedClient (unsigned long host, unsigned long topLevel);
} // namespace xtest
