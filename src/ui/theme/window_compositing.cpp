#include "ui/theme/window_compositing.h"

#include <cstdlib>
#include <memory>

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

// A compositing manager owns the selection "_NET_WM_CM_S<screen>".
bool x11CompositorRunning()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    const auto closeLibrary = [](void* handle) { dlclose(handle); };
    const std::unique_ptr<void, decltype(closeLibrary)> guard(library, closeLibrary);

    auto* internAtom = xcbFunction<decltype(xcb_intern_atom)>(library, "xcb_intern_atom");
    auto* internAtomReply = xcbFunction<decltype(xcb_intern_atom_reply)>(library, "xcb_intern_atom_reply");
    auto* selectionOwner = xcbFunction<decltype(xcb_get_selection_owner)>(library, "xcb_get_selection_owner");
    auto* selectionOwnerReply =
        xcbFunction<decltype(xcb_get_selection_owner_reply)>(library, "xcb_get_selection_owner_reply");
    if (!internAtom || !internAtomReply || !selectionOwner || !selectionOwnerReply)
        return false;

    xcb_connection_t* connection = x11->connection();
    // Qt opens the display's default screen; its number follows the dot.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    if (const auto dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_intern_atom_cookie_t cookie =
        internAtom(connection, 1, static_cast<uint16_t>(name.size()), name.constData());
    xcb_intern_atom_reply_t* atom = internAtomReply(connection, cookie, nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        selectionOwnerReply(connection, selectionOwner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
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

} // namespace cf
