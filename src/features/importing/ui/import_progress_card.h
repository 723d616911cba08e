#pragma once

#include <functional>

#include <QWidget>

#include "features/importing/logic/importing_page_controller.h"
#include "ui/theme/elevated_surface.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace cf {

class ImportElidedLabel;

// The small round state mark of a lane: a check when done, a spinning arc
// while in progress, an empty ring while pending.
class ImportStageIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportStageIcon)

public:
    explicit ImportStageIcon(QWidget* parent = nullptr);
    ~ImportStageIcon() override;

    void setLaneState(ImportLaneState state);
    ImportLaneState laneState() const { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpin();

    ImportLaneState m_state = ImportLaneState::pending;
    QTimer* m_spin;
    int m_angle = 0;
};

// One progress lane: state mark, title over an optional subtitle, the
// status at the right and an optional bar under the row.
class ImportLane final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportLane)

public:
    ImportLane(const QString& key, const QString& title, QWidget* parent = nullptr);
    ~ImportLane() override;

    // `barValue` below 0 hides the bar; an empty subtitle hides it.
    void setValues(ImportLaneState state, const QString& status, bool highlighted, const QString& subtitle,
                   double barValue);

    QString status() const;
    QString subtitle() const;
    ImportLaneState laneState() const { return m_icon->laneState(); }

private:
    ImportStageIcon* m_icon;
    QLabel* m_subtitle;
    QLabel* m_status;
    QProgressBar* m_bar;
};

// The card of the stages after the start: the file row, then the three
// lanes and "后台运行", or the failed section with its retry button.
class ImportProgressCard final : public ElevatedSurface {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportProgressCard)

public:
    ImportProgressCard(std::function<void()> runInBackground, std::function<void()> retry,
                       std::function<void()> openSettings, QWidget* parent = nullptr);
    ~ImportProgressCard() override;

    void setViewState(const ImportingPageViewState& s);

private:
    ImportElidedLabel* m_fileName;
    QLabel* m_metadata;
    QWidget* m_lanes;
    ImportLane* m_upload;
    ImportLane* m_terms;
    ImportLane* m_transcription;
    QWidget* m_failed;
    QLabel* m_failedTitle;
    QLabel* m_failedText;
    QPushButton* m_retry;
    QPushButton* m_openSettings;
};

} // namespace cf
