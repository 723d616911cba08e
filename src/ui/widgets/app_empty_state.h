#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "ui/theme/app_icons.h"

namespace cf {

struct AppEmptyStateOptions {
    std::optional<AppIcon> icon;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
};

// The empty state of a list, centred in its space. Without an icon only the
// title is shown (a quiet one-line note); with one, icon, title, optional
// subtitle and, when both label and handler are given, a filled button.
class AppEmptyState final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppEmptyState)

public:
    explicit AppEmptyState(AppEmptyStateOptions options, QWidget* parent = nullptr);

private:
    void buildTitleOnly(const AppEmptyStateOptions& options);
    void buildFull(const AppEmptyStateOptions& options);

    std::function<void()> m_onAction;
};

} // namespace cf
