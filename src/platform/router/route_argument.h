#pragma once

#include <any>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace cf {

// What a page is opened with besides its path, e.g. a meeting entry, or
// what a pushed page hands back when it is popped. The router carries it
// without knowing the types of the features; a reader asks for the type it
// expects and gets nothing when the argument is missing or of another type.
class RouteArgument final {
public:
    RouteArgument() = default;

    template <typename T>
        requires(!std::same_as<std::remove_cvref_t<T>, RouteArgument>)
    RouteArgument(T&& value)
        : m_value(std::forward<T>(value))
    {
    }

    bool isEmpty() const { return !m_value.has_value(); }

    template <typename T>
    std::optional<T> as() const
    {
        if (const T* value = std::any_cast<T>(&m_value))
            return *value;
        return std::nullopt;
    }

private:
    std::any m_value;
};

} // namespace cf
