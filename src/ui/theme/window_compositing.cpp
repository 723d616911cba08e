#include "ui/theme/window_compositing.h"

#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#endif

namespace cf {

namespace {

#if defined(Q_OS_LINUX) && QT_CONFIG(xcb)

// The application does not link libxcb itself; Qt's X11 platform plugin has
// already loaded it, so its functions are looked up in the running process.
template <typename Function>
Function* xcbFunction(void* library, const char* name)
{
    return reinterpret_cast<Function*>(dlsym(library, name));
}

// The X11 questions asked here: who owns a selection, and which window a
// window property names.
class X11Query final {
public:
    X11Query()
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return;
        m_library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!m_library)
            return;
        m_internAtom = xcbFunction<decltype(xcb_intern_atom)>(m_library, "xcb_intern_atom");
        m_internAtomReply = xcbFunction<decltype(xcb_intern_atom_reply)>(m_library, "xcb_intern_atom_reply");
        m_selectionOwner = xcbFunction<decltype(xcb_get_selection_owner)>(m_library, "xcb_get_selection_owner");
        m_selectionOwnerReply =
            xcbFunction<decltype(xcb_get_selection_owner_reply)>(m_library, "xcb_get_selection_owner_reply");
        m_getSetup = xcbFunction<decltype(xcb_get_setup)>(m_library, "xcb_get_setup");
        m_rootsIterator = xcbFunction<decltype(xcb_setup_roots_iterator)>(m_library, "xcb_setup_roots_iterator");
        m_screenNext = xcbFunction<decltype(xcb_screen_next)>(m_library, "xcb_screen_next");
        m_getProperty = xcbFunction<decltype(xcb_get_property)>(m_library, "xcb_get_property");
        m_getPropertyReply = xcbFunction<decltype(xcb_get_property_reply)>(m_library, "xcb_get_property_reply");
        m_propertyValue = xcbFunction<decltype(xcb_get_property_value)>(m_library, "xcb_get_property_value");
        m_propertyValueLength =
            xcbFunction<decltype(xcb_get_property_value_length)>(m_library, "xcb_get_property_value_length");
        if (m_internAtom && m_internAtomReply && m_selectionOwner && m_selectionOwnerReply && m_getSetup
            && m_rootsIterator && m_screenNext && m_getProperty && m_getPropertyReply && m_propertyValue
            && m_propertyValueLength)
            m_connection = x11->connection();
    }
    ~X11Query()
    {
        if (m_library)
            dlclose(m_library);
    }
    X11Query(const X11Query&) = delete;
    X11Query& operator=(const X11Query&) = delete;

    bool usable() const { return m_connection != nullptr; }

    // Qt opens the display's default screen; its number follows the dot.
    static int screenNumber()
    {
        const QByteArray display = qgetenv("DISPLAY");
        if (const auto dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
            return display.mid(dot + 1).toInt();
        return 0;
    }

    // The selection "<prefix><screen>" has an owner.
    bool screenSelectionOwned(const QByteArray& prefix) const
    {
        const xcb_atom_t selection = atom(prefix + QByteArray::number(screenNumber()));
        if (selection == XCB_ATOM_NONE)
            return false;
        xcb_get_selection_owner_reply_t* owner =
            m_selectionOwnerReply(m_connection, m_selectionOwner(m_connection, selection), nullptr);
        if (!owner)
            return false;
        const bool owned = owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        return owned;
    }

    // The root window of the default screen.
    xcb_window_t root() const
    {
        xcb_screen_iterator_t screens = m_rootsIterator(m_getSetup(m_connection));
        for (int i = screenNumber(); i > 0 && screens.rem > 0; --i)
            m_screenNext(&screens);
        if (screens.rem <= 0)
            return XCB_WINDOW_NONE;
        return screens.data->root;
    }

    // The window that a WINDOW property of `window` names.
    xcb_window_t windowProperty(xcb_window_t window, xcb_atom_t property) const
    {
        if (window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
            return XCB_WINDOW_NONE;
        xcb_get_property_reply_t* reply = m_getPropertyReply(
            m_connection, m_getProperty(m_connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (!reply)
            return XCB_WINDOW_NONE;
        xcb_window_t named = XCB_WINDOW_NONE;
        if (reply->type == XCB_ATOM_WINDOW && reply->format == 32
            && m_propertyValueLength(reply) >= static_cast<int>(sizeof(xcb_window_t)))
            named = *static_cast<const xcb_window_t*>(m_propertyValue(reply));
        std::free(reply);
        return named;
    }

    xcb_atom_t atom(const QByteArray& name) const
    {
        xcb_intern_atom_reply_t* reply = m_internAtomReply(
            m_connection, m_internAtom(m_connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

private:
    void* m_library = nullptr;
    xcb_connection_t* m_connection = nullptr;
    decltype(xcb_intern_atom)* m_internAtom = nullptr;
    decltype(xcb_intern_atom_reply)* m_internAtomReply = nullptr;
    decltype(xcb_get_selection_owner)* m_selectionOwner = nullptr;
    decltype(xcb_get_selection_owner_reply)* m_selectionOwnerReply = nullptr;
    decltype(xcb_get_setup)* m_getSetup = nullptr;
    decltype(xcb_setup_roots_iterator)* m_rootsIterator = nullptr;
    decltype(xcb_screen_next)* m_screenNext = nullptr;
    decltype(xcb_get_property)* m_getProperty = nullptr;
    decltype(xcb_get_property_reply)* m_getPropertyReply = nullptr;
    decltype(xcb_get_property_value)* m_propertyValue = nullptr;
    decltype(xcb_get_property_value_length)* m_propertyValueLength = nullptr;
};

// A compositing manager owns the selection "_NET_WM_CM_S<screen>".
bool x11CompositorRunning()
{
    const X11Query x11;
    return x11.usable() && x11.screenSelectionOwned("_NET_WM_CM_S");
}

// An ICCCM window manager owns "WM_S<screen>"; an EWMH one names its check
// window on the root, and that window names itself (a window manager that
// died leaves the root's property behind, but not its window).
bool x11WindowManagerRunning()
{
    const X11Query x11;
    if (!x11.usable())
        return false;
    if (x11.screenSelectionOwned("WM_S"))
        return true;
    const xcb_atom_t check = x11.atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t named = x11.windowProperty(x11.root(), check);
    return named != XCB_WINDOW_NONE && x11.windowProperty(named, check) == named;
}

#endif

} // namespace

bool windowSystemComposites()
{
    const QString platform = QGuiApplication::platformName();
#if defined(Q_OS_LINUX) && QT_CONFIG(xcb)
    if (platform == QLatin1String("xcb"))
        return x11CompositorRunning();
#endif
    // "minimal" and "vnc"-like platforms have no window system to blend.
    return platform != QLatin1String("minimal") && platform != QLatin1String("linuxfb");
}

bool windowSystemMinimises()
{
    const QString platform = QGuiApplication::platformName();
#if defined(Q_OS_LINUX) && QT_CONFIG(xcb)
    if (platform == QLatin1String("xcb"))
        return x11WindowManagerRunning();
#endif
    // One screen-filling window at most, and nothing to restore it from.
    return platform != QLatin1String("minimal") && platform != QLatin1String("linuxfb")
           && platform != QLatin1String("eglfs") && platform != QLatin1String("vnc");
}

} // namespace cf
