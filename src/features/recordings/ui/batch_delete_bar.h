#pragma once

#include <array>
#include <functional>

#include <QWidget>

namespace cf {

// The day counts the recordings can be deleted by, in the order shown.
inline constexpr std::array<int, 3> kBatchDeleteDays{7, 30, 90};

// "删除" and the buttons "7天前", "30天前", "90天前"; each hands its number
// of days to the callback.
class BatchDeleteBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchDeleteBar)

public:
    explicit BatchDeleteBar(std::function<void(int days)> onDeleteBefore, QWidget* parent = nullptr);

private:
    std::function<void(int)> m_onDeleteBefore;
};

} // namespace cf
