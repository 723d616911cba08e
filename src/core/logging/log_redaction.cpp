#include "core/logging/log_redaction.h"

#include <QRegularExpression>

namespace cf {

namespace {

const QRegularExpression& secretPattern()
{
    // Key as a whole word, optionally quoted, then '=' or ':', then the value:
    // a quoted string or a run up to the next blank or separator. A bare
    // "code" qualified by a word before it ("error code", "status.code") is
    // a status or error code, not the one sent by SMS.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?<![A-Za-z0-9_])("?)(share_password|sharepassword|sms_code|smscode|password|token|)"
            R"((?<!error[\s.\-]|status[\s.\-]|exit[\s.\-]|http[\s.\-]|response[\s.\-]|result[\s.\-]|return[\s.\-])code)\1)"
            R"((\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^\s,;&"'}\]]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The core's error codes ("NETWORK_ERROR", "UNAUTHORIZED") are longer than
// the six characters of a verification code.
bool isErrorCodeName(QStringView value)
{
    static const QRegularExpression name(QStringLiteral(R"(^"?[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*"?$)"));
    const qsizetype quotes = value.startsWith(QLatin1Char('"')) ? 2 : 0;
    return value.size() - quotes > 6 && name.match(value).hasMatch();
}

} // namespace

QString cfRedactSecrets(const QString& text)
{
    QString result;
    qsizetype copiedUpTo = 0;
    auto matches = secretPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QStringView value = match.capturedView(4);
        if (match.capturedView(2).compare(QLatin1String("code"), Qt::CaseInsensitive) == 0 && isErrorCodeName(value))
            continue;
        const qsizetype valueStart = match.capturedStart(4);
        const bool quoted = value.startsWith(QLatin1Char('"'));
        result += QStringView(text).sliced(copiedUpTo, valueStart - copiedUpTo);
        result += quoted ? QStringLiteral("\"***\"") : QStringLiteral("***");
        copiedUpTo = match.capturedEnd(4);
    }
    if (copiedUpTo == 0)
        return text;
    result += QStringView(text).sliced(copiedUpTo);
    return result;
}

} // namespace cf
