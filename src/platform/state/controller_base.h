#pragma once

#include <QObject>

namespace cf {

// The signal side of a state controller (state_controller.h); templates can
// not declare signals.
class ControllerBase : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControllerBase)

public:
    ~ControllerBase() override;

signals:
    // A new state was published.
    void stateChanged();

protected:
    ControllerBase();
};

} // namespace cf
