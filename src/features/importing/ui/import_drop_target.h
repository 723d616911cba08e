#pragma once

#include <functional>

#include <QList>
#include <QObject>

#include "features/importing/logic/import_media_files.h"

class QMimeData;
class QWidget;

namespace cf {

// Makes a widget a drop target for local files: entering and leaving report
// the hover, a drop hands over the dropped entries in their order.
class ImportDropTarget final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDropTarget)

public:
    ImportDropTarget(QWidget* target, std::function<void(bool hovering)> onHover,
                     std::function<void(QList<DroppedItem> items)> onDrop);
    ~ImportDropTarget() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(bool)> m_onHover;
    std::function<void(QList<DroppedItem>)> m_onDrop;
};

// The local files and folders among dropped URLs; other URLs are left out.
QList<DroppedItem> droppedItemsOf(const QMimeData& data);

} // namespace cf
