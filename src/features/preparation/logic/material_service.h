#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/materials_port.h"
#include "platform/state/providers.h"

namespace cf {

// The part of `path` after its last slash or backslash; `path` itself when
// it has neither.
QString extractFileName(const QString& path);

// A file the core could not convert, with the text the user sees:
// "<file>：<the error's user message>".
struct MaterialFailure {
    QString fileName;
    QString message;

    friend bool operator==(const MaterialFailure&, const MaterialFailure&) = default;
};

// The outcome of converting the files the user picked or dropped, in their
// order.
struct MaterialBatch {
    QList<PreMeetingMaterialInput> added;
    QList<MaterialFailure> failures;

    // "已添加 n 个材料", with "（m 个失败）" when some failed; empty when none
    // was added (the failures speak for themselves).
    QString summary() const;
};

// The core's conversion of material files to Markdown, for the pre-meeting
// and the import page alike, and the materials it stores with a meeting.
class MaterialService final {
public:
    explicit MaterialService(std::shared_ptr<const MaterialsPort> materials) : m_materials(std::move(materials)) {}

    // Converts one file after the other; a file that fails is logged and
    // listed, and the others go on, as long as `wanted` (when given) says
    // the one who asked still waits for them.
    QCoro::Task<MaterialBatch> convertAll(QStringList paths, std::function<bool()> wanted = {}) const;

    // The materials stored with a draft, whatever their status.
    QCoro::Task<Result<QList<PreMeetingMaterial>>> listStored(QString meetingId) const;
    // Drops the materials stored with a draft.
    QCoro::Task<Result<void>> deleteStored(QString meetingId) const;
    // Stores the materials of a started meeting; what was stored, skipped
    // as a duplicate or failed.
    QCoro::Task<Result<MaterialPersistSummary>> insert(QString meetingId,
                                                       QList<PreMeetingMaterialInput> materials) const;

private:
    std::shared_ptr<const MaterialsPort> m_materials;
};

extern const Provider<std::shared_ptr<const MaterialService>> materialServiceProvider;

} // namespace cf
