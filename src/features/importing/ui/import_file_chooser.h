#pragma once

#include <functional>

#include <QWidget>

#include "ui/theme/elevated_surface.h"

namespace cf {

// The drop card of the idle stage: the whole card picks on a click and
// takes drops; it shows the accepted formats and the limits.
class ImportDropCard final : public ElevatedSurface {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportDropCard)

public:
    ImportDropCard(std::function<void()> pick, QWidget* parent = nullptr);
    ~ImportDropCard() override;

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_pick;
    bool m_highlighted = false;
};

// The idle stage: the drop card beside the guide panel with the steps and
// the privacy promise.
class ImportFileChooser final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportFileChooser)

public:
    ImportFileChooser(std::function<void()> pick, std::function<void()> openPrivacyPolicy, QWidget* parent = nullptr);
    ~ImportFileChooser() override;

    ImportDropCard* dropCard() const { return m_dropCard; }

private:
    ImportDropCard* m_dropCard;
};

} // namespace cf
