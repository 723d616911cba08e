#pragma once

// The to-dos a note's Markdown gives out, read back from its "## 待办"
// section: the note the user edits and saves decides the meeting's open
// action items, as the generated note did.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "text/note_generator.h"

namespace cfcore {

// The items of the note's first "待办" heading, up to the next heading, in
// their order: each numbered ("1." "1)" "1、") or bulleted ("-" "*" "+")
// line, a checked task box ("[x]") left out as done. A trailing "（…）" with
// "负责人：", "截止：" or "优先级：" parts (split by "；") gives the details;
// what they do not name is read from the item's words as the generator
// reads the dialogue ("由王磊负责", "下周三前完成"), relative days dated from
// the local day of `dayMs` (the meeting's start). An owner or deadline
// named nowhere is "待定", a priority named nowhere is empty. The note's
// backslash escapes are undone. Nothing when the note has no such section
// or is not well-formed UTF-8; an empty list for a section without items
// ("暂无待办").
std::optional<std::vector<NoteActionItem>> parseNoteTodos(std::string_view markdown, std::int64_t dayMs);

} // namespace cfcore
