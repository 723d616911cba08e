/*
 * Pure helpers that gather the input for hotword preparation. mergeMaterialsMd and
 * participantNamesOf clean the raw inputs, buildHotwordText lays out the text sent to extraction,
 * and hotwordExtractableRunes measures whether that text is long enough.
 * assembleDeterministicHotwords builds the application's own weighted list from names and work
 * terms, which the service appends after the drawn ones.
 */
#include "features/terms/logic/hotword_assembly.h"

#include <QSet>
#include <QStringList>

#include "core/format/rune_text.h"
#include "core/logging/cf_log.h"
#include "core/names/chinese_name.h"
#include "features/terms/logic/terms_rules.h"

namespace cf {

namespace {

// Names longer than this are not taken as hotwords, parts included.
constexpr int kNameMaxRunes = 10;
// Surnames or given names shorter than 2 code points, such as single-character surnames, are not
// added on their own.
constexpr int kNamePartMinRunes = 2;

int runesOf(const QString& text)
{
    return static_cast<int>(runeCount(text));
}

void appendIfPresent(QStringList& parts, const std::optional<QString>& part)
{
    if (part && !part->isEmpty())
        parts.push_back(*part);
}

} // namespace

QString mergeMaterialsMd(const QList<PreMeetingMaterialInput>& materials)
{
    QStringList texts;
    for (const PreMeetingMaterialInput& material : materials) {
        if (!material.markdownText.isEmpty())
            texts.push_back(material.markdownText);
    }
    // Two materials "a" and "b" give "a\n\nb".
    return texts.join(QStringLiteral("\n\n"));
}

QList<QString> participantNamesOf(const std::optional<QList<Participant>>& participants)
{
    QList<QString> names;
    if (!participants)
        return names;
    for (const Participant& participant : *participants) {
        const QString name = participant.name.trimmed();
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

QString buildHotwordText(const HotwordTextParts& parts)
{
    QStringList lines;
    appendIfPresent(lines, parts.title);
    appendIfPresent(lines, parts.agenda);
    if (!parts.workTerms.isEmpty())
        lines.push_back(QStringLiteral("【术语】\n") + QStringList(parts.workTerms).join(QLatin1Char('\n')));
    if (!parts.participantNames.isEmpty())
        lines.push_back(QStringLiteral("【参会人】\n") + QStringList(parts.participantNames).join(QLatin1Char('\n')));
    appendIfPresent(lines, parts.materialsMd);
    // A title "A" with no agenda and terms "x" and "y" gives "A\n【术语】\nx\ny".
    return lines.join(QLatin1Char('\n'));
}

int hotwordExtractableRunes(const std::optional<QString>& title, const std::optional<QString>& agenda,
                            const std::optional<QString>& materialsMd)
{
    QStringList parts;
    appendIfPresent(parts, title);
    appendIfPresent(parts, agenda);
    appendIfPresent(parts, materialsMd);
    // A 5-code-point title and 14 code points of materials count 5 + 1 + 14 = 20, which reaches
    // kHotwordExtractMinRunes.
    return runesOf(parts.join(QLatin1Char('\n')));
}

QList<Hotword> assembleDeterministicHotwords(const QList<QString>& participantNames, const QList<QString>& workTerms,
                                             const QString& logTag)
{
    QList<Hotword> result;
    QSet<QString> seenNames;
    const auto addName = [&](const QString& word) {
        result.push_back({word, kParticipantHotwordWeight});
        seenNames.insert(word);
    };
    for (const QString& name : participantNames) {
        // A name of more than 10 code points is skipped with its parts; a repeated name, or one
        // already added as another name's part, is skipped too.
        if (runesOf(name) > kNameMaxRunes || seenNames.contains(name))
            continue;
        addName(name);
        const ChineseNameParts parts = splitChineseName(name);
        // Added only when the split found a surname of at least 2 code points not seen yet.
        if (parts.surname && runesOf(*parts.surname) >= kNamePartMinRunes && !seenNames.contains(*parts.surname))
            addName(*parts.surname);
        // The given name is skipped when it equals the whole name, so a name the split cannot
        // divide is not added twice.
        if (runesOf(parts.givenName) >= kNamePartMinRunes && parts.givenName != name &&
            !seenNames.contains(parts.givenName))
            addName(parts.givenName);
    }

    QSet<QString> seenTerms;
    // Terms are trimmed before the deduplication, and their seen set is separate from the names'
    // set.
    for (const QString& raw : workTerms) {
        const QString term = raw.trimmed();
        if (term.isEmpty() || seenTerms.contains(term))
            continue;
        // Terms over the term limit are logged and left out rather than failing the whole list.
        if (termScore(term) > kTermMaxScore) {
            cfInfo(logTag, QStringLiteral("work_term 超术语长度限（5 汉字/10 字母折算），跳过热词表: ") + term);
            continue;
        }
        result.push_back({term, kWorkTermHotwordWeight});
        seenTerms.insert(term);
    }
    return result;
}

} // namespace cf
