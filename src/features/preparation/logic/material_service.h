#pragma once

#include <memory>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "native/generated/core_types.h"
#include "native/generated/materials_port.h"
#include "platform/state/providers.h"

namespace cf {

// The core's conversion of a material file to Markdown; its failure is the
// core's error, thrown as the port throws it.
class MaterialService final {
public:
    explicit MaterialService(std::shared_ptr<const MaterialsPort> materials) : m_materials(std::move(materials)) {}

    QCoro::Task<MaterialConvertResult> convert(QString filePath) const;

private:
    std::shared_ptr<const MaterialsPort> m_materials;
};

extern const Provider<std::shared_ptr<const MaterialService>> materialServiceProvider;

} // namespace cf
