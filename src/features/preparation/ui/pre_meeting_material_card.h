#pragma once

#include <functional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/preparation/logic/material_service.h"
#include "features/preparation/ui/material_file_picker.h"
#endif

#include "features/preparation/ui/pre_meeting_form_card.h"
#include "native/generated/core_types.h"

class QProgressBar;
class QPushButton;
class QUrl;

namespace cf {

struct MaterialCardCallbacks {
    // Converts the picked or dropped files, one after another, while
    // `wanted` answers true; the page's logic reaches the core for it.
    std::function<QCoro::Task<MaterialBatch>(QStringList paths, std::function<bool()> wanted)> convert;
    // One call per converted file.
    std::function<void(const PreMeetingMaterialInput& material)> onAdd;
    std::function<void(int index)> onRemove;
    // Once after a pick or drop that added at least one file.
    std::function<void(int added, int failed)> onMaterialsAdded;
    // True when a pick or conversion starts, false when it ends.
    std::function<void(bool converting)> onConvertingChanged;
};

// "会议材料": reference files picked with the file dialog or dropped on the
// card, each converted to Markdown by the core, one after another. The
// materials themselves belong to the page; the card shows the list it is
// given, and it asks for files with the `picker` the page hands it. A card
// that goes away during a pick or conversion stops at once and calls
// nothing more.
class PreMeetingMaterialCard final : public FormCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreMeetingMaterialCard)

public:
    PreMeetingMaterialCard(MaterialFilePicker picker, QString keyPrefix, bool acceptDrops,
                           MaterialCardCallbacks callbacks, QWidget* parent = nullptr);
    ~PreMeetingMaterialCard() override;

    void setMaterials(const QList<PreMeetingMaterialInput>& materials);
    // Picking, dropping and removing refused.
    void setRefused(bool refused);

    bool isConverting() const { return m_converting; }
    bool isDragging() const { return m_dragging; }

    void pickMaterial();
    // Dropped entries: local files only, folders skipped.
    void dropUrls(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool refusesInput() const { return m_converting || m_refused; }
    void setConverting(bool converting);
    void setDragging(bool dragging);
    void render();
    QCoro::Task<void> runPick();
    QCoro::Task<void> convertMaterials(QStringList paths);

    MaterialFilePicker m_picker;
    QString m_keyPrefix;
    MaterialCardCallbacks m_callbacks;
    QList<PreMeetingMaterialInput> m_materials;
    bool m_converting = false;
    bool m_dragging = false;
    bool m_refused = false;
    QPushButton* m_pick;
    QProgressBar* m_ring = nullptr;
    QWidget* m_content;
    QWidget* m_dropZone = nullptr;
};

} // namespace cf
