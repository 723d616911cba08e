#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace cf {

// The value of a future or stream provider: loading, data or error.
//
// A rebuild starts from loading but keeps what the provider showed before
// (its previous value and error), and an error keeps the previous value,
// so a screen can go on showing the last good data, or the last failure,
// while a new attempt runs.
template <typename T>
class AsyncValue final {
public:
    static AsyncValue loading() { return AsyncValue(Kind::loading); }
    static AsyncValue data(T value)
    {
        AsyncValue result(Kind::data);
        result.m_value.emplace(std::move(value));
        return result;
    }
    static AsyncValue error(std::exception_ptr failure)
    {
        AsyncValue result(Kind::error);
        result.m_error = std::move(failure);
        return result;
    }

    // Loading keeps the previous value and error; an error keeps the
    // previous value; data keeps nothing.
    AsyncValue withPrevious(const AsyncValue& previous) const
    {
        AsyncValue result = *this;
        if (m_kind == Kind::data)
            return result;
        if (!result.m_value && previous.m_value)
            result.m_value = previous.m_value;
        if (m_kind == Kind::loading && !result.m_error)
            result.m_error = previous.m_error;
        return result;
    }

    bool isLoading() const { return m_kind == Kind::loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }
    // Loading again after a value or an error.
    bool isRefreshing() const { return isLoading() && (hasValue() || hasError()); }

    // The latest value; throws std::logic_error when there is none.
    const T& value() const
    {
        if (!m_value)
            throw std::logic_error("AsyncValue has no value");
        return *m_value;
    }
    const T* valueOrNull() const { return m_value ? &*m_value : nullptr; }
    std::exception_ptr error() const { return m_error; }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    {
        if (a.m_kind != b.m_kind || a.m_error != b.m_error || a.m_value.has_value() != b.m_value.has_value())
            return false;
        if (!a.m_value)
            return true;
        if constexpr (std::equality_comparable<T>)
            return *a.m_value == *b.m_value;
        else
            return false;
    }

private:
    enum class Kind { loading, data, error };
    explicit AsyncValue(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

} // namespace cf
