#pragma once

#include <QLabel>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include "ui/widgets/meeting_status_appearance.h"

class QPainter;

namespace cf {

// The day heading row of a meeting list.
class MeetingDayHeader final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingDayHeader)

public:
    explicit MeetingDayHeader(const QString& label, QWidget* parent = nullptr);
};

// A 40 x 40 tile with the status icon. List delegates paint it with
// paintTile().
class MeetingStatusIcon final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingStatusIcon)

public:
    MeetingStatusIcon(MeetingStatus status, bool isCurrentRecording, const QString& source, QWidget* parent = nullptr);

    MeetingStatusIconAppearance appearance() const { return m_appearance; }
    static void paintTile(QPainter& painter, const QRectF& tile, const MeetingStatusIconAppearance& appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingStatusIconAppearance m_appearance;
};

// The status pill. List delegates paint it with paintBadge() in a rect of
// badgeSize().
class MeetingStatusBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingStatusBadge)

public:
    MeetingStatusBadge(MeetingStatus status, bool isCurrentRecording, bool hasNote, const QString& source = QString(),
                       QWidget* parent = nullptr);

    MeetingStatusBadgeAppearance appearance() const { return m_appearance; }
    QSize sizeHint() const override;

    static QSize badgeSize(const QString& text);
    static void paintBadge(QPainter& painter, const QRectF& box, const MeetingStatusBadgeAppearance& appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingStatusBadgeAppearance m_appearance;
};

// The small "AI" mark beside a title the AI generated.
class MeetingAiBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingAiBadge)

public:
    explicit MeetingAiBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    static QSize badgeSize();
    static void paintBadge(QPainter& painter, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace cf
