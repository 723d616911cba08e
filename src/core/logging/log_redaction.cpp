#include "core/logging/log_redaction.h"

#include <QRegularExpression>

namespace cf {

namespace {

const QRegularExpression& secretPattern()
{
    // Key as a whole word, optionally quoted, then '=' or ':', then the value:
    // a quoted string or a run up to the next blank or separator.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![A-Za-z0-9_])("?)(share_password|sharepassword|sms_code|smscode|password|token|code)\1)"
                       R"((\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^\s,;&"'}\]]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

QString cfRedactSecrets(const QString& text)
{
    QString result;
    qsizetype copiedUpTo = 0;
    auto matches = secretPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const qsizetype valueStart = match.capturedStart(4);
        const bool quoted = match.captured(4).startsWith(QLatin1Char('"'));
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
