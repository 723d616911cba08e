#pragma once

#include <Qt>

namespace cf {

// Roles every long-list model answers, so the size-caching delegate and the
// view can recognise a row after rows above it were inserted or removed.
enum ListRole : int {
    // quint64, fixed for as long as the row lives and never reused.
    RowIdentityRole = Qt::UserRole,
    // QString, the row's key in its model (segment id, meeting id, ...).
    RowKeyRole,
    // The first role a model may use for its own typed roles.
    FirstRowRole = Qt::UserRole + 16,
};

} // namespace cf
