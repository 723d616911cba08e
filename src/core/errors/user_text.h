#pragma once

#include <optional>

#include <QString>

#include "native/generated/user_texts.h"

namespace cf {

// Which of the texts both sides declare `message` is: the whole text it
// equals, else the longest prefix it begins with, so that a text which
// begins with a shorter one ("磁盘空间不足，无法保存…" after "磁盘空间不足")
// is told apart from it. None for every other message.
std::optional<user_texts::Name> declaredUserText(const QString& message);

// The declared text itself, as the core sends it.
QString userText(user_texts::Name name);

} // namespace cf
