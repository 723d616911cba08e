/*
 * Maps each SVG icon to a resource file and renders it as a one-colour pixmap. The SVG is drawn
 * onto a transparent square at the requested density, then its coverage is refilled with the
 * wanted colour. appSvgIconSet builds a normal pixmap and a disabled one with the colour's alpha
 * scaled by 0.38, and registers both states in a QIcon.
 */
#include "ui/theme/app_svg_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace cf {

namespace {

// Returns the file stem under the icon resource folder; a stem need not match its enumerator, as
// deleteOutline shows.
const char* fileName(AppSvgIcon icon)
{
    switch (icon) {
    case AppSvgIcon::check:
        return "check";
    case AppSvgIcon::chevronLeft:
        return "chevron_left";
    case AppSvgIcon::chevronRight:
        return "chevron_right";
    case AppSvgIcon::close:
        return "close";
    case AppSvgIcon::swap:
        return "swap";
    case AppSvgIcon::globe:
        return "globe";
    case AppSvgIcon::refresh:
        return "refresh";
    case AppSvgIcon::logout:
        return "logout";
    case AppSvgIcon::personRemove:
        return "person_remove";
    case AppSvgIcon::shield:
        return "shield";
    case AppSvgIcon::pause:
        return "pause";
    case AppSvgIcon::pauseCircle:
        return "pause_circle";
    case AppSvgIcon::play:
        return "play";
    case AppSvgIcon::stop:
        return "stop";
    case AppSvgIcon::mic:
        return "mic";
    case AppSvgIcon::micOff:
        return "mic_off";
    case AppSvgIcon::people:
        return "people";
    case AppSvgIcon::error:
        return "error";
    case AppSvgIcon::add:
        return "add";
    case AppSvgIcon::send:
        return "send";
    case AppSvgIcon::link:
        return "link";
    case AppSvgIcon::copy:
        return "copy";
    case AppSvgIcon::moreVert:
        return "more_vert";
    case AppSvgIcon::edit:
        return "edit";
    case AppSvgIcon::deleteOutline:
        return "delete";
    case AppSvgIcon::search:
        return "search";
    case AppSvgIcon::forum:
        return "forum";
    case AppSvgIcon::doubleArrowLeft:
        return "double_arrow_left";
    case AppSvgIcon::doubleArrowRight:
        return "double_arrow_right";
    case AppSvgIcon::psychology:
        return "psychology";
    case AppSvgIcon::download:
        return "download";
    case AppSvgIcon::share:
        return "share";
    case AppSvgIcon::description:
        return "description";
    case AppSvgIcon::sparkle:
        return "sparkle";
    case AppSvgIcon::lock:
        return "lock";
    case AppSvgIcon::storage:
        return "storage";
    case AppSvgIcon::descriptionFilled:
        return "description_filled";
    case AppSvgIcon::forumFilled:
        return "forum_filled";
    }
    return "";
}

constexpr qreal kDisabledOpacity = 0.38;

} // namespace

QString appSvgIconPath(AppSvgIcon icon)
{
    // chevronLeft becomes ":/assets/icons/chevron_left.svg"; the stem is wrapped as Latin-1
    // without conversion.
    return QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(fileName(icon)));
}

QPixmap appSvgIconPixmap(AppSvgIcon icon, int size, const QColor& color, qreal devicePixelRatio)
{
    return tintedSvgPixmap(appSvgIconPath(icon), size, color, devicePixelRatio);
}

QPixmap tintedSvgPixmap(const QString& path, int size, const QColor& color, qreal devicePixelRatio)
{
    // The renderer loads the file here. An unreadable file or a non-positive size returns a null
    // pixmap before any pixmap is allocated.
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size <= 0)
        return {};
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The SVG is drawn into the whole logical square; the painter draws at full density because
    // the pixmap carries the ratio.
    renderer.render(&painter, QRectF(0, 0, size, size));
    // Keep the drawn shape's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon appSvgIconSet(AppSvgIcon icon, int size, const QColor& color, qreal devicePixelRatio)
{
    QIcon set;
    set.addPixmap(appSvgIconPixmap(icon, size, color, devicePixelRatio), QIcon::Normal);
    QColor disabled = color;
    // The alpha is multiplied, not replaced, so a colour already at 0.5 alpha becomes 0.19 when
    // disabled.
    disabled.setAlphaF(color.alphaF() * kDisabledOpacity);
    set.addPixmap(appSvgIconPixmap(icon, size, disabled, devicePixelRatio), QIcon::Disabled);
    return set;
}

} // namespace cf
