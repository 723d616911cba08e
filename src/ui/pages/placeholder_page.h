#pragma once

#include <QString>
#include <QWidget>

namespace cf {

// Stands for a page whose feature is not built yet: its title, plain. A
// page outside the sidebar shell puts the slim window title bar on top.
class PlaceholderPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderPage)

public:
    PlaceholderPage(const QString& title, bool withTitleBar, QWidget* parent = nullptr);

    QString title() const { return m_title; }

private:
    QString m_title;
};

} // namespace cf
