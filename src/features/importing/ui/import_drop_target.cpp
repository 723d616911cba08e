/*
 * Turns a widget into a drop target by installing itself as the widget's event filter. Drag enter
 * and leave drive the hover callback, and a drop passes the local entries of the mime data to the
 * drop callback. The filter object is parented to the target, so it is deleted with the widget.
 */
#include "features/importing/ui/import_drop_target.h"

#include <utility>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace cf {

ImportDropTarget::ImportDropTarget(QWidget* target, std::function<void(bool)> onHover,
                                   std::function<void(QList<DroppedItem>)> onDrop)
    : QObject(target)
    , m_onHover(std::move(onHover))
    , m_onDrop(std::move(onDrop))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

ImportDropTarget::~ImportDropTarget() = default;

bool ImportDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Drags carrying no URLs go on to the widget unaccepted, and the hover stays off.
        if (!enter->mimeData() || !enter->mimeData()->hasUrls())
            return false;
        enter->acceptProposedAction();
        m_onHover(true);
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (!move->mimeData() || !move->mimeData()->hasUrls())
            return false;
        move->acceptProposedAction();
        return true;
    }
    case QEvent::DragLeave:
        m_onHover(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData())
            return false;
        drop->acceptProposedAction();
        // A drop is accepted as soon as it has mime data, so a drop whose URLs are all non-local
        // still reaches the callback, as an empty list.
        m_onDrop(droppedItemsOf(*drop->mimeData()));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

QList<DroppedItem> droppedItemsOf(const QMimeData& data)
{
    QList<DroppedItem> items;
    for (const QUrl& url : data.urls()) {
        // Remote URLs have no local path and are left out.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // The last field tells files from folders; a path that does not exist also counts as a
        // file, since isDir is false for it.
        items.append({path, info.fileName(), !info.isDir()});
    }
    return items;
}

} // namespace cf
