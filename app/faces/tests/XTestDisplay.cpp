/*
 * Talks to the X server directly to create atoms and to inspect windows from outside the toolkit.
 * Both public functions share one Xlib object, built on first use, which holds the loaded
 * functions and one display connection; if loading or connecting fails, display stays null and
 * they return false or an empty result. Inspection takes the host's first child as the client,
 * then climbs from the host towards the root.
 */
#include "XTestDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <initializer_list>
#include <type_traits>

namespace xtest
{
namespace
{
// Xlib is loaded at run time, as JUCE loads it, so the tests link no X library.
struct Xlib
{
    decltype (&XOpenDisplay) openDisplay = nullptr;
    decltype (&XInternAtom) internAtom = nullptr;
    decltype (&XQueryTree) queryTree = nullptr;
    decltype (&XGetWindowAttributes) windowAttributes = nullptr;
    decltype (&XGetImage) getImage = nullptr;
    decltype (&XFree) free = nullptr;
    decltype (&XSync) sync = nullptr;
    Display* display = nullptr;

    Xlib()
    {
        void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (lib == nullptr)
            return;
        // Casts the dlsym result to the type of the pointer it fills. A missing symbol leaves that
        // pointer null, and the check below then opens no display.
        auto bind = [lib] (auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (lib, name)); };
        bind (openDisplay, "XOpenDisplay");
        bind (internAtom, "XInternAtom");
        bind (queryTree, "XQueryTree");
        bind (windowAttributes, "XGetWindowAttributes");
        bind (getImage, "XGetImage");
        bind (free, "XFree");
        bind (sync, "XSync");
        if (openDisplay != nullptr && internAtom != nullptr && queryTree != nullptr && windowAttributes != nullptr
            && getImage != nullptr && free != nullptr && sync != nullptr)
            display = openDisplay (nullptr);
    }

    static Xlib& get()
    {
        static Xlib x;
        return x;
    }
};
} // namespace

bool internWindowManagerAtoms()
{
    auto& x = Xlib::get();
    if (x.display == nullptr)
        return false;
    // False for only_if_exists makes the server create a missing atom instead of answering None.
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
                        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        x.internAtom (x.display, name, False);
    x.sync (x.display, False);
    return true;
}

EmbeddedClient embeddedClient (unsigned long host, unsigned long topLevel)
{
    EmbeddedClient c;
    auto& x = Xlib::get();
    if (x.display == nullptr || host == 0)
        return c;
    x.sync (x.display, False);

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x.queryTree (x.display, host, &root, &parent, &children, &count) == 0)
        return c;
    const Window client = count > 0 ? children[0] : 0;
    if (children != nullptr)
        x.free (children);
    if (client == 0)
        return c;
    // Set before the attributes are read, so a client whose attributes cannot be read is still
    // found, with size 0 and not viewable.
    c.found = true;

    XWindowAttributes attr {};
    if (x.windowAttributes (x.display, client, &attr) == 0)
        return c;
    c.width = attr.width;
    c.height = attr.height;
    c.viewable = attr.map_state == IsViewable;

    // Starts at the host itself, so a host equal to topLevel counts as inside.
    for (Window w = host; w != 0 && w != root;)
    {
        if (w == topLevel)
            c.insideTopLevel = true;
        Window* kids = nullptr;
        if (x.queryTree (x.display, w, &root, &parent, &kids, &count) == 0)
            break;
        if (kids != nullptr)
            x.free (kids);
        w = parent;
    }

    // XGetImage raises BadMatch when the window is not viewable or the point lies outside it;
    // reading (4, 4) needs at least 5 pixels each way.
    if (c.viewable && c.width > 4 && c.height > 4)
        if (auto* image = x.getImage (x.display, client, 4, 4, 1, 1, AllPlanes, ZPixmap))
        {
            c.pixel = (unsigned int) (XGetPixel (image, 0, 0) & 0xffffff);
            XDestroyImage (image);
        }
    return c;
}
} // namespace xtest
