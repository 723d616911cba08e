/*
 * Runs the core's material calls through guardServiceCall under the "material" tag and returns
 * each outcome as a coroutine Result. convertAll converts the paths one by one. Each success
 * becomes a PreMeetingMaterialInput named after its file, and each failure becomes a
 * MaterialFailure with text meant for the user. The loop asks `wanted` before every file and stops
 * at the first false. Every coroutine copies the shared port pointer into its own frame before
 * suspending. The provider builds the service from the container's api port.
 */
#include "features/preparation/logic/material_service.h"

#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"
#include "native/generated/confera_api_port.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("material");

} // namespace

QString extractFileName(const QString& path)
{
    QString normalised = path;
    // Backslashes become slashes so Windows paths split the same way: "C:\docs\a.pdf" gives
    // "a.pdf". A path ending in a slash gives an empty name.
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normalised.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    return normalised.mid(slash + 1);
}

QString MaterialBatch::summary() const
{
    // Empty when nothing was added, even if some files failed.
    if (added.isEmpty())
        return {};
    // For example, 3 added and 1 failed give "已添加 3 个材料（1 个失败）".
    QString text = QStringLiteral("已添加 %1 个材料").arg(added.size());
    if (!failures.isEmpty())
        text += QStringLiteral("（%1 个失败）").arg(failures.size());
    return text;
}

QCoro::Task<MaterialBatch> MaterialService::convertAll(QStringList paths, std::function<bool()> wanted) const
{
    // The frame's own reference keeps the port alive across the co_await, independent of this
    // service object.
    const std::shared_ptr<const MaterialsPort> materials = m_materials;
    MaterialBatch batch;
    for (const QString& path : paths) {
        // The check runs only between files, so a conversion already under way finishes. An empty
        // `wanted` never stops the loop.
        if (wanted && !wanted())
            break;
        const QString fileName = extractFileName(path);
        // The lambda captures `path` by reference, and `path` lives until the awaited call
        // returns.
        const Result<MaterialConvertResult> converted = co_await guardServiceCall(
            kTag, QStringLiteral("materialConvert ") + path, [&] { return materials->materialConvert(path); });
        if (const Success<MaterialConvertResult>* done = converted.success()) {
            const MaterialConvertResult& result = done->value();
            batch.added.append(PreMeetingMaterialInput{result.materialId, fileName, result.fileType, result.markdownText});
        } else if (converted.failure()->isUnexpected()) {
            batch.failures.append({fileName, fileName + QStringLiteral(": 材料转换失败")});
        } else {
            // The error's text for the user: the fixed text of its code, or a
            // reason both sides declare; any other reason the core words for
            // the file stays in the log the failed call wrote.
            batch.failures.append({fileName, fileName + QStringLiteral("：") + converted.failure()->error().userMessage()});
        }
    }
    // Both lists keep the order of `paths`, minus any files left out after an early stop.
    co_return batch;
}

QCoro::Task<Result<QList<PreMeetingMaterial>>> MaterialService::listStored(QString meetingId) const
{
    const std::shared_ptr<const MaterialsPort> materials = m_materials;
    // The Result passes through unchanged; failures are already logged under the tag.
    co_return co_await guardServiceCall(kTag, QStringLiteral("listPreMeetingMaterials"),
                                        [&] { return materials->listPreMeetingMaterials(meetingId); });
}

QCoro::Task<Result<void>> MaterialService::deleteStored(QString meetingId) const
{
    const std::shared_ptr<const MaterialsPort> materials = m_materials;
    co_return co_await guardServiceCall(kTag, QStringLiteral("deletePreMeetingMaterials"),
                                        [&] { return materials->deletePreMeetingMaterials(meetingId); });
}

QCoro::Task<Result<MaterialPersistSummary>> MaterialService::insert(QString meetingId,
                                                                   QList<PreMeetingMaterialInput> materials) const
{
    const std::shared_ptr<const MaterialsPort> port = m_materials;
    co_return co_await guardServiceCall(kTag, QStringLiteral("insertPreMeetingMaterials"),
                                        [&] { return port->insertPreMeetingMaterials(meetingId, materials); });
}

// A single service shared by all users of the provider, wrapping the api port as its
// MaterialsPort.
const Provider<std::shared_ptr<const MaterialService>> materialServiceProvider(
    "materialServiceProvider", [](Ref ref) -> std::shared_ptr<const MaterialService> {
        return std::make_shared<MaterialService>(ref.watch(apiPortProvider));
    });

} // namespace cf
