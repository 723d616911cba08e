#pragma once

#include <exception>
#include <optional>
#include <string>

#include <QString>

#include "core/errors/cf_error_code.h"
#include "native/generated/user_texts.h"

namespace cf {

class ApiError;

// The application's error: what failed (code), the core's or the raiser's
// text (message), for a wire code outside the known ones that code (raw),
// and which declared text the message is, if any (userText). userMessage()
// is the text the user sees. Immutable.
class CfException final : public std::exception {
public:
    CfException(CfErrorCode code, QString message, std::optional<QString> raw = std::nullopt);

    // A known wire code keeps its code; any other becomes internalError
    // with the received code in raw().
    static CfException fromApiError(const ApiError& error);

    CfErrorCode code() const { return m_code; }
    const QString& message() const { return m_message; }
    const std::optional<QString>& raw() const { return m_raw; }
    // The code as the core sent it: raw() for a code outside the known ones
    // ("NOT_FOUND"), else the code's wire form.
    QString sentWireCode() const;
    // The declared text the message is, whatever code carries it: a
    // sentence written for the user, which callers branch on by name.
    const std::optional<user_texts::Name>& userText() const { return m_userText; }

    // A declared text as it stands; else the code's own text, or for the
    // few codes whose message is written for the user, that message.
    QString userMessage() const;
    // "CfException(NETWORK_ERROR: message)", or
    // "CfException(INTERNAL_ERROR raw=<code>: message)" for an unknown code.
    QString toString() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    CfErrorCode m_code;
    QString m_message;
    std::optional<QString> m_raw;
    std::optional<user_texts::Name> m_userText;
    std::string m_what;
};

// The text form of any thrown object: a CfException's own form, what() of
// any other std::exception, "unknown exception" for the rest.
QString thrownText(std::exception_ptr failure);
// The core's typed error inside `failure`, as fromApiError makes it; none
// for anything else thrown and for no failure at all.
std::optional<CfException> typedCoreError(std::exception_ptr failure);

} // namespace cf
