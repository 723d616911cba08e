#pragma once

#include <exception>
#include <string>

#include <QString>

namespace cf {

// The error record a failing core operation raises: a code string of the
// core and its message. It travels as two Strings (code, message) and is
// thrown from the awaited call.
class ApiError final : public std::exception {
public:
    ApiError(QString code, QString message);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const ApiError& a, const ApiError& b)
    {
        return a.m_code == b.m_code && a.m_message == b.m_message;
    }

private:
    QString m_code;
    QString m_message;
    std::string m_what;
};

} // namespace cf
