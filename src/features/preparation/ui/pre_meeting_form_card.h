#pragma once

#include <QString>

#include "ui/theme/elevated_surface.h"

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace cf {

// A titled card of form fields: the heading row (title, free space, an
// optional trailing control) over the card's children. Its border turns to
// the primary colour while highlighted (files dragged over it).
class FormCard : public ElevatedSurface {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormCard)

public:
    explicit FormCard(const QString& title, QWidget* parent = nullptr);
    ~FormCard() override;

    // Placed at the right end of the heading row; the card takes it over.
    void setTrailing(QWidget* trailing);
    // Where the children go, below the heading.
    QVBoxLayout* body() const { return m_body; }

    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

private:
    QHBoxLayout* m_heading;
    QVBoxLayout* m_body;
    bool m_highlighted = false;
};

// The pre-meeting fields' look: themed fill and outline, the hint as the
// placeholder. `label` goes above the field when given.
void applyPreMeetingFieldStyle(QWidget* field, const QString& hint);
QLabel* preMeetingFieldLabel(const QString& label, QWidget* parent);

} // namespace cf
