#pragma once

namespace cf {

// The value of a provider that yields nothing but its completion (a future
// provider of "no value", a provider kept only for what it listens to).
// Not std::monostate: a QCoro task can not carry that one.
struct Unit {
    friend bool operator==(Unit, Unit) = default;
};

} // namespace cf
