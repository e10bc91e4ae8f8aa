#pragma once
// The owner of one of the hub's window adapters. An adapter is a nested type
// of MainComponent that implements the docks' Window interfaces by
// forwarding to the hub; it is defined in its own file under shell/windows/,
// and the hub's header sees only its declaration. The holder owns the
// adapter (made by a factory in the adapter's file, where its type is
// complete) and turns into each interface it implements, so a dock takes it
// by reference as it would take the adapter itself.

#include <memory>

namespace veskdaw
{
// One interface of the adapter held.
template <typename Face>
class WindowFace
{
public:
    explicit WindowFace (Face* f) noexcept : face (f) {}
    operator Face&() const noexcept { return *face; }

private:
    Face* face;
};

template <typename... Faces>
class WindowAdapter : public WindowFace<Faces>...
{
public:
    template <typename Adapter>
    explicit WindowAdapter (std::unique_ptr<Adapter> adapter)
        : WindowFace<Faces> (adapter.get())..., owner (adapter.release(), &destroy<Adapter>)
    {
    }

    // The interface Face of the adapter (where a conversion would be ambiguous).
    template <typename Face>
    Face& as() const noexcept
    {
        return static_cast<const WindowFace<Face>&> (*this);
    }

private:
    template <typename Adapter>
    static void destroy (void* p)
    {
        delete static_cast<Adapter*> (p);
    }

    std::unique_ptr<void, void (*) (void*)> owner;
};
} // namespace veskdaw
