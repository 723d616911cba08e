/*
 * Converts the accounts registry to and from JSON bytes and provides the phone mask and the
 * user-id check. Encoding builds the JSON by hand so the key order is fixed, while decoding goes
 * through Qt's JSON parser and checks each field's type. Any wrong part fails the whole decode and
 * leaves one reason in failure.
 */
#include "core/accounts/accounts_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringDecoder>

namespace cf {

namespace {

// Walks code points, not UTF-16 units, so a character outside the BMP is written as one UTF-8
// sequence; non-ASCII text is written raw, not escaped.
void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char32_t codePoint : text.toUcs4()) {
        switch (codePoint) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        default:
            if (codePoint < 0x20)
                out += QStringLiteral("\\u%1").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += QString::fromUcs4(&codePoint, 1).toUtf8();
        }
    }
    out += '"';
}

// Returns nothing at the first bad field, with the failure naming the entry's index, e.g.
// accounts[2].userId is not a string.
std::optional<AccountEntry> entryFrom(const QJsonValue& value, qsizetype index, QString& failure)
{
    if (!value.isObject()) {
        failure = QStringLiteral("accounts[%1] is not an object").arg(index);
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue userId = object.value(QLatin1String("userId"));
    const QJsonValue phoneMasked = object.value(QLatin1String("phoneMasked"));
    if (!userId.isString()) {
        failure = QStringLiteral("accounts[%1].userId is not a string").arg(index);
        return std::nullopt;
    }
    if (!phoneMasked.isString()) {
        failure = QStringLiteral("accounts[%1].phoneMasked is not a string").arg(index);
        return std::nullopt;
    }
    return AccountEntry{userId.toString(), phoneMasked.toString()};
}

} // namespace

QString AccountsRegistry::maskPhone(const QString& phone)
{
    const QList<uint> codePoints = phone.toUcs4();
    // With exactly 8 code points the result still shows 7 of them, e.g. 12345678 becomes
    // 123****5678.
    if (codePoints.size() < 8)
        return phone;
    const QList<uint> head = codePoints.first(3);
    const QList<uint> tail = codePoints.last(4);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size())
           + QStringLiteral("****")
           + QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

bool AccountsRegistry::isValidUuidV4(const QString& text)
{
    // Anchored to the whole text: a plain "$" would also accept a trailing
    // line feed, which would then end up in a folder name.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern is compiled once on first use and then shared by every call.
    return pattern.match(text).hasMatch();
}

QByteArray encodeAccountsRegistry(const AccountsRegistryData& data)
{
    // With no current account and an empty list the output is {"current":null,"accounts":[]}.
    QByteArray out("{\"current\":");
    if (data.current)
        appendJsonString(out, *data.current);
    else
        out += "null";
    out += ",\"accounts\":[";
    for (qsizetype i = 0; i < data.accounts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += "{\"userId\":";
        appendJsonString(out, data.accounts[i].userId);
        out += ",\"phoneMasked\":";
        appendJsonString(out, data.accounts[i].phoneMasked);
        out += '}';
    }
    out += "]}";
    return out;
}

std::optional<AccountsRegistryData> decodeAccountsRegistry(const QByteArray& bytes, QString& failure)
{
    // Decoding to text first makes invalid UTF-8 a failure of its own, before the bytes reach the
    // JSON parser.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        failure = QStringLiteral("not valid UTF-8");
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        failure = QStringLiteral("invalid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        failure = QStringLiteral("the top level is not an object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    AccountsRegistryData data;
    const QJsonValue current = root.value(QLatin1String("current"));
    // A missing or null current reads as no current account; any other type, such as a number,
    // fails the decode.
    if (current.isString()) {
        data.current = current.toString();
    } else if (!current.isNull() && !current.isUndefined()) {
        failure = QStringLiteral("current is neither a string nor null");
        return std::nullopt;
    }
    const QJsonValue accounts = root.value(QLatin1String("accounts"));
    // Returns with only current set; an empty list in the file reads the same way.
    if (accounts.isNull() || accounts.isUndefined())
        return data;
    if (!accounts.isArray()) {
        failure = QStringLiteral("accounts is not a list");
        return std::nullopt;
    }
    const QJsonArray list = accounts.toArray();
    // One bad entry fails the whole decode rather than being skipped, and failure keeps the reason
    // that entryFrom wrote.
    for (qsizetype i = 0; i < list.size(); ++i) {
        std::optional<AccountEntry> entry = entryFrom(list.at(i), i, failure);
        if (!entry)
            return std::nullopt;
        data.accounts.push_back(std::move(*entry));
    }
    return data;
}

} // namespace cf
