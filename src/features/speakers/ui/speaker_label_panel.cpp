#include "features/speakers/ui/speaker_label_panel.h"

#include <algorithm>
#include <utility>

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/stats/stats.h"
#include "features/speakers/logic/speaker_labels.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/speakers/ui/speaker_label_tile.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("speaker");
constexpr int kListMaxHeight = 176;

} // namespace

SpeakerLabelPanel::SpeakerLabelPanel(ProviderContainer& container, QString meetingId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_meetingId(std::move(meetingId))
{
    setObjectName(QStringLiteral("speaker-label-panel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_container.listen(speakersControllerProvider, this,
                       [this](const std::optional<SpeakersViewState>&, const SpeakersViewState&) { render(); });
    render();
    QTimer::singleShot(0, this, [this] { spawn(load()); });
}

SpeakerLabelPanel::~SpeakerLabelPanel() = default;

SpeakerNameText* SpeakerLabelPanel::nameText(int speakerId) const
{
    return m_nameTexts.find(speakerId);
}

QCoro::Task<void> SpeakerLabelPanel::load()
{
    QPointer<SpeakerLabelPanel> self(this);
    // The previous meeting's speakers go at once.
    m_container.controller(speakersControllerProvider)->load({});
    const auto service = m_container.read(speakerServiceProvider);
    const Result<QList<Speaker>> result = co_await service->get(m_meetingId);
    if (!self)
        co_return;
    if (const Fail* failure = result.failure()) {
        // The code as the core sent it, as every other failure line prints it.
        const CfException& error = failure->error();
        cfWarn(kTag, QStringLiteral("postmeeting load speakers failed: ") + error.raw().value_or(wireCode(error.code())),
               failure->error().toString());
        co_return;
    }
    QList<SpeakerEntry> entries;
    entries.reserve(result.success()->value().size());
    for (const Speaker& speaker : result.success()->value())
        entries.push_back(SpeakerEntry::fromSpeaker(speaker));
    m_container.controller(speakersControllerProvider)->load(std::move(entries));
}

QCoro::Task<void> SpeakerLabelPanel::save(int speakerId)
{
    SpeakerNameText* nameText = this->nameText(speakerId);
    if (!nameText || !isSpeakerNameable(speakerId))
        co_return;
    QPointer<SpeakerLabelPanel> self(this);
    const std::optional<QString> label = speakerLabelFromField(nameText->text());
    const auto service = m_container.read(speakerServiceProvider);
    const Result<void> result = co_await service->label(m_meetingId, speakerId, label);
    if (!self)
        co_return;
    if (const Fail* failure = result.failure()) {
        AppSnackBar::error(this, failure->error().userMessage());
        co_return;
    }
    const auto controller = m_container.controller(speakersControllerProvider);
    controller->setLabel(speakerId, label);
    if (!label)
        co_return;
    if (const std::optional<QString> bucket = speakerCountBucket(namedSpeakerCount(controller->state().speakers)))
        Stats::logCount(QStringLiteral("speaker_labeled"), {{QStringLiteral("sp_cnt"), *bucket}});
}

QCoro::Task<void> SpeakerLabelPanel::deleteLabel(int speakerId)
{
    QPointer<SpeakerLabelPanel> self(this);
    const auto service = m_container.read(speakerServiceProvider);
    const Result<void> result = co_await service->label(m_meetingId, speakerId, std::nullopt);
    if (!self)
        co_return;
    if (const Fail* failure = result.failure()) {
        AppSnackBar::error(this, failure->error().userMessage());
        co_return;
    }
    m_container.controller(speakersControllerProvider)->setLabel(speakerId, std::nullopt);
    if (SpeakerNameText* nameText = this->nameText(speakerId))
        nameText->setText(QString());
}

void SpeakerLabelPanel::render()
{
    // A tile may be the sender of the click that led here: the old rows go
    // once the event is over.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    auto* body = new QWidget(this);
    m_body = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const QList<SpeakerEntry> speakers = m_container.read(speakersControllerProvider).speakers;

    if (speakers.isEmpty()) {
        QLabel* empty = makePlainLabel(QStringLiteral("暂无说话人"), body,
                                       PlainLabelStyle{appFont(AppTextStyle::secondary), 0, false, tokens.textSecondary});
        empty->setObjectName(QStringLiteral("speaker-label-empty"));
        column->addWidget(empty);
    } else {
        column->addWidget(makePlainLabel(QStringLiteral("说话人标注"), body, PlainLabelStyle{appFont(AppTextStyle::title)}));
        column->addWidget(makePlainLabel(QStringLiteral("输入常用称呼标注（会上通常这样称呼），如：小明、王总"), body,
                                         PlainLabelStyle{appFont(AppTextStyle::caption), 0, false,
                                                         tokens.textSecondary, {}, true}));
        column->addWidget(makeDivider(QFrame::HLine, body));

        auto* scroll = new QScrollArea(body);
        scroll->setObjectName(QStringLiteral("speaker-label-list"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(kListMaxHeight);
        setScrollBarStyle(scroll);
        auto* rows = new QWidget(scroll);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        for (int position = 0; position < speakers.size(); ++position) {
            const SpeakerEntry& entry = speakers.at(position);
            SpeakerNameText* nameText = m_nameTexts.forEntry(entry);
            const int speakerId = entry.speakerId;
            rowsLayout->addWidget(new SpeakerLabelTile(
                entry, position, nameText, [this, speakerId] { spawn(save(speakerId)); },
                [this, speakerId] { spawn(deleteLabel(speakerId)); }, rows));
        }
        rowsLayout->addStretch(1);
        scroll->setWidget(rows);
        column->addWidget(scroll);
    }
    m_layout->addWidget(body);
    releaseUnlisted();
}

void SpeakerLabelPanel::releaseUnlisted()
{
    m_nameTexts.keepOnly(m_container.read(speakersControllerProvider).speakers);
}

} // namespace cf
