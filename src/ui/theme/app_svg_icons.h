#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace cf {

// Line icons kept as SVG resources under ":/assets/icons/". They are drawn
// in black and take their colour when rendered, so one file serves every
// token colour.
enum class AppSvgIcon {
    check,
    chevronLeft,
    chevronRight,
    close,
    swap,
    globe,
    refresh,
    logout,
    personRemove,
    shield,
    pause,
    pauseCircle,
    play,
    stop,
    mic,
    micOff,
    people,
    error,
    add,
    send,
    link,
    copy,
    moreVert,
    edit,
    deleteOutline,
    search,
    forum,
    doubleArrowLeft,
    doubleArrowRight,
    psychology,
    download,
    share,
    description,
    sparkle,
    lock,
    storage,
    // The selected forms of description and forum.
    descriptionFilled,
    forumFilled,
};

QString appSvgIconPath(AppSvgIcon icon);

// The icon at `size` logical pixels in `color`; a null pixmap when the
// resource is missing or unreadable.
QPixmap appSvgIconPixmap(AppSvgIcon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// The SVG file at `path` drawn the same way: square, one colour; empty when
// the file is not a valid SVG or `size` is not positive.
QPixmap tintedSvgPixmap(const QString& path, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// The same as an icon for buttons, with a dimmed disabled state.
QIcon appSvgIconSet(AppSvgIcon icon, int size, const QColor& color, qreal devicePixelRatio = 1.0);

} // namespace cf
