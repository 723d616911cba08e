#pragma once

#include <QList>

#include "native/generated/core_types.h"
#include "platform/list/list_model_base.h"
#include "platform/list/list_roles.h"

namespace cf {

// The recordings page's list, one row per recording keyed by meeting id,
// in the core's order. Qt::ToolTipRole gives the full label.
class RecordingListModel final : public ListModelBase<RecordingInfo> {
public:
    enum Role : int {
        LabelRole = FirstRowRole,
        DetailsRole,
    };

    explicit RecordingListModel(QObject* parent = nullptr);

    // Takes a newly loaded list. Rows whose recording did not change stay
    // as they are; a list that only lost rows or gained rows at its end is
    // not announced as a reset.
    void setRecordings(const QList<RecordingInfo>& loaded);

protected:
    QString keyOf(const RecordingInfo& row) const override;
    QVariant rowData(const RecordingInfo& row, int role) const override;

private:
    bool keysMatchFrom(const QList<RecordingInfo>& recordings) const;
};

} // namespace cf
