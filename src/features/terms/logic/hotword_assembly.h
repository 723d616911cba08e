#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "native/generated/core_types.h"

namespace cf {

// The weights the application gives its own hotwords; extracted ones keep
// the core's.
inline constexpr int kParticipantHotwordWeight = 3;
inline constexpr int kWorkTermHotwordWeight = 4;
// Below this many code points of title, agenda and materials the core's
// extraction is not worth calling.
inline constexpr int kHotwordExtractMinRunes = 20;

// The materials' Markdown in list order, empty ones dropped (not trimmed),
// joined with a blank line.
QString mergeMaterialsMd(const QList<PreMeetingMaterialInput>& materials);

// Each name trimmed, empty ones dropped; order and duplicates kept.
QList<QString> participantNamesOf(const std::optional<QList<Participant>>& participants);

struct HotwordTextParts {
    std::optional<QString> title;
    std::optional<QString> agenda;
    QList<QString> workTerms;
    QList<QString> participantNames;
    std::optional<QString> materialsMd;
};

// The text the core's extraction reads: title, agenda, the terms under
// "【术语】", the names under "【参会人】" and the materials, the non-empty
// parts joined with line breaks.
QString buildHotwordText(const HotwordTextParts& parts);

// Code points of title, agenda and materials joined with line breaks, the
// breaks counted; terms and names do not count.
int hotwordExtractableRunes(const std::optional<QString>& title, const std::optional<QString>& agenda,
                            const std::optional<QString>& materialsMd);

// The participants' names with their compound surnames and given names
// (weight 3), then the work terms that fit the term limit (weight 4). Names
// and terms are deduplicated each on their own, so a word can be both.
QList<Hotword> assembleDeterministicHotwords(const QList<QString>& participantNames, const QList<QString>& workTerms,
                                             const QString& logTag = QStringLiteral("meeting"));

} // namespace cf
