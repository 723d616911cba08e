#pragma once

#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/errors/cf_exception.h"

namespace cf {

// The successful outcome of a service call, with its value (none for calls
// without a result).
template <typename T>
class Success final {
public:
    explicit Success(T value)
        : m_value(std::move(value))
    {
    }
    const T& value() const { return m_value; }

private:
    T m_value;
};

template <>
class Success<void> final {};

template <typename T>
Success(T) -> Success<T>;

// The failed outcome of a service call. Also usable as a plain callback:
// Fail(exception).
class Fail final {
public:
    Fail(CfException error)
        : m_error(std::move(error))
    {
    }
    // Anything thrown that is not the core's typed error: a caller may tell
    // the user something plainer than the error's own message.
    static Fail unexpected(CfException error)
    {
        Fail failure(std::move(error));
        failure.m_unexpected = true;
        return failure;
    }

    const CfException& error() const { return m_error; }
    bool isUnexpected() const { return m_unexpected; }

private:
    CfException m_error;
    bool m_unexpected = false;
};

// Exactly one of Success<T> and Fail; never changes once made.
template <typename T>
class Result final {
public:
    Result(Success<T> success)
        : m_outcome(std::move(success))
    {
    }
    Result(Fail failure)
        : m_outcome(std::move(failure))
    {
    }

    bool isSuccess() const { return std::holds_alternative<Success<T>>(m_outcome); }
    const Success<T>* success() const { return std::get_if<Success<T>>(&m_outcome); }
    const Fail* failure() const { return std::get_if<Fail>(&m_outcome); }

    // Calls onSuccess with the value (with nothing for Result<void>) or
    // onFail with the error, and returns what that callback returns.
    template <typename OnSuccess, typename OnFail>
    auto fold(OnSuccess&& onSuccess, OnFail&& onFail) const
    {
        if (const Success<T>* outcome = success()) {
            if constexpr (std::is_void_v<T>)
                return std::invoke(std::forward<OnSuccess>(onSuccess));
            else
                return std::invoke(std::forward<OnSuccess>(onSuccess), outcome->value());
        }
        return std::invoke(std::forward<OnFail>(onFail), failure()->error());
    }

private:
    std::variant<Success<T>, Fail> m_outcome;
};

} // namespace cf
