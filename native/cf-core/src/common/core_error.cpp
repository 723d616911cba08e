/*
 * Checks a message against the generated user texts, matching whole entries exactly and prefix
 * entries by how the message begins.
 */
#include "common/core_error.h"

#include <algorithm>

#include "cfcore/generated/user_texts.h"

namespace cfcore {

bool isDeclaredUserText(std::string_view message)
{
    return std::any_of(user_texts::kUserTexts.begin(), user_texts::kUserTexts.end(), [message](const auto& text) {
        return text.match == user_texts::Match::whole ? message == text.text : message.starts_with(text.text);
    });
}

} // namespace cfcore
