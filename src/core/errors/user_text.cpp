/*
 * Matches messages against the generated table of declared user texts. The table is decoded from
 * UTF-8 on first use into one array, and both lookups scan that array in table order.
 */
#include "core/errors/user_text.h"

#include <array>
#include <cstddef>

namespace cf {

namespace {

struct DecodedText {
    user_texts::Name name;
    user_texts::Match match;
    QString text;
};

const std::array<DecodedText, user_texts::kUserTextCount>& decodedTexts()
{
    // Because this is a function-local static, the decoding runs once and its start-up is
    // thread-safe.
    static const auto texts = [] {
        std::array<DecodedText, user_texts::kUserTextCount> decoded;
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const user_texts::UserText& text = user_texts::kUserTexts[i];
            decoded[i] = {text.name, text.match, QString::fromUtf8(text.text)};
        }
        return decoded;
    }();
    return texts;
}

} // namespace

std::optional<user_texts::Name> declaredUserText(const QString& message)
{
    if (message.isEmpty())
        return std::nullopt;
    const DecodedText* best = nullptr;
    for (const DecodedText& text : decodedTexts()) {
        if (text.match == user_texts::Match::whole) {
            if (message == text.text)
                return text.name;
            continue;
        }
        // A whole match returns at once, even after a prefix has matched. Among prefixes the
        // longer text wins, and a tie keeps the earlier entry.
        if (message.startsWith(text.text) && (!best || text.text.size() > best->text.size()))
            best = &text;
    }
    if (!best)
        return std::nullopt;
    return best->name;
}

QString userText(user_texts::Name name)
{
    for (const DecodedText& text : decodedTexts()) {
        if (text.name == name)
            return text.text;
    }
    return {};
}

} // namespace cf
