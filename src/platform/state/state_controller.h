#pragma once

#include <concepts>
#include <functional>
#include <utility>

#include "platform/state/controller_base.h"

namespace cf {

// A controller holds one immutable view state and publishes a new one for
// every change; screens render the state and call the controller's
// operations, never changing the state themselves. Declared through a
// ControllerProvider, which hands out the controller and its state.
template <typename S>
class StateController : public ControllerBase {
public:
    using State = S;

    const S& state() const { return m_state; }

protected:
    explicit StateController(S initial) : m_state(std::move(initial)) {}

    // Publishes a copy of the state as `change` leaves it. Through a
    // std::function: with the change inlined here, GCC 12 takes the copy's
    // optional strings for uninitialised.
    void update(const std::function<void(S&)>& change)
    {
        S next = m_state;
        change(next);
        setState(std::move(next));
    }

    // Publishes next unless it equals the current state.
    void setState(S next)
    {
        if constexpr (std::equality_comparable<S>) {
            if (next == m_state)
                return;
        }
        m_state = std::move(next);
        emit stateChanged();
    }

private:
    S m_state;
};

} // namespace cf
