#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace cf {

// The bridge is used in a state that does not allow it: before its
// initialisation, initialised twice, a content-hash mismatch, a stream read
// before it was sent.
class BridgeStateError final : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The library lacks an export the bridge needs.
class BridgeArgumentError final : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The library could not be opened; the message is the loader's.
class CoreLoadError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure the core reported without an error record the caller could
// decode: an error reply of an operation without an error decoder, an
// unsupported action byte.
class CoreGenericError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The error item of a stream: one message, after which the stream ends.
class CoreMessageError final : public std::runtime_error {
public:
    explicit CoreMessageError(QString message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The core failed unexpectedly while running a call.
class CorePanicError final : public std::runtime_error {
public:
    explicit CorePanicError(QString message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace cf
