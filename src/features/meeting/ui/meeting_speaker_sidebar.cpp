/*
 * Shows one of four pages: a placeholder when there is no meeting, an empty notice or a blank page
 * when no speakers are listed, or the list of speaker tiles. Every change of speakers in the
 * feeds, of meeting id or of the transcription flag leads to render. Each render rebuilds the
 * rows, reusing a tile only when its speaker, place and entry are unchanged, and queues one
 * deferred pass that trims the kept name texts to the listed speakers. Saving or clearing a name
 * runs as a coroutine through a SpeakerNaming adapter, which stores through the labeller and then
 * passes the stored name to the feeds.
 */
#include "features/meeting/ui/meeting_speaker_sidebar.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "features/speakers/logic/speaker_naming.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/speakers/ui/speaker_label_tile.h"
#include "features/speakers/ui/speaker_name_actions.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kSidebarWidth = 280;
constexpr int kPeopleIconSize = 40;

// Builds a centred page of wrapped secondary text, with the people icon above it when withIcon is
// set; key becomes the page's object name.
QWidget* centredNotice(QWidget* parent, const QString& key, const QString& text, bool withIcon)
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* page = new QWidget(parent);
    page->setObjectName(key);
    auto* column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignCenter);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    if (withIcon) {
        auto* icon = new QLabel(page);
        icon->setPixmap(
            appSvgIconPixmap(AppSvgIcon::people, kPeopleIconSize, tokens.textSecondary, page->devicePixelRatioF()));
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }
    column->addWidget(makePlainLabel(text, page,
                                     PlainLabelStyle{.font = appFont(AppTextStyle::secondary),
                                                     .color = tokens.textSecondary,
                                                     .alignment = Qt::AlignCenter,
                                                     .wordWrap = true}));
    return page;
}

// The page stores the live meeting's names; its speakers' state shows them.
// The live sidebar counts no name given.
class SidebarSpeakerNaming final : public SpeakerNaming {
public:
    // The sidebar owns this object as a QObject child, which keeps the held reference to the
    // sidebar from outliving it.
    SidebarSpeakerNaming(const MeetingSpeakerSidebar& sidebar, MeetingSpeakerSidebar::Labeller labeller,
                         std::shared_ptr<const LiveMeetingFeeds> feeds, QObject* parent)
        : SpeakerNaming(parent)
        , m_sidebar(sidebar)
        , m_labeller(std::move(labeller))
        , m_feeds(std::move(feeds))
    {
    }

private:
    std::optional<QString> listedMeeting() const override
    {
        // Without a labeller no meeting is reported even when the sidebar has one.
        return m_labeller ? m_sidebar.meetingId() : std::nullopt;
    }

    QCoro::Task<Result<void>> storeLabel(QString meetingId, int speakerId, std::optional<QString> label) override
    {
        // Hands the call to the labeller with its arguments moved in.
        return m_labeller(std::move(meetingId), speakerId, std::move(label));
    }

    void labelStored(int speakerId, const std::optional<QString>& label) override
    {
        // Called once a label is stored; the name is passed on to the shared feeds.
        m_feeds->setSpeakerLabel(speakerId, label);
    }

    const MeetingSpeakerSidebar& m_sidebar;
    MeetingSpeakerSidebar::Labeller m_labeller;
    std::shared_ptr<const LiveMeetingFeeds> m_feeds;
};

} // namespace

MeetingSpeakerSidebar::MeetingSpeakerSidebar(std::shared_ptr<const LiveMeetingFeeds> feeds, Labeller labeller,
                                             QWidget* parent)
    : QWidget(parent)
    , m_feeds(std::move(feeds))
{
    // A child, so that an answer arriving after the sidebar has gone finds
    // no naming left.
    m_naming = new SidebarSpeakerNaming(*this, std::move(labeller), m_feeds, this);
    setObjectName(QStringLiteral("meeting-speaker-sidebar"));
    // Fixed at 280 pixels, so the column does not grow with long names.
    setFixedWidth(kSidebarWidth);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#meeting-speaker-sidebar { background: %1; border-left: 1px solid %2; }")
                      .arg(AppDesignTokens::of().surfaceMuted.name(QColor::HexArgb),
                           AppColorScheme::of().outlineVariant.name(QColor::HexArgb)));

    // The order of the pages does not matter, since render always picks one by widget.
    m_pages = new QStackedLayout(this);
    m_placeholder = centredNotice(this, QStringLiteral("meeting-sidebar-placeholder"),
                                  QStringLiteral("开始会议后显示说话人"), false);
    m_empty = centredNotice(this, QStringLiteral("meeting-sidebar-empty"),
                            QStringLiteral("检测到说话人后将出现在这里"), true);
    // A blank page: with transcription off the sidebar promises no speakers, and the page explains
    // why.
    m_untranscribed = new QWidget(this);
    m_untranscribed->setObjectName(QStringLiteral("meeting-sidebar-untranscribed"));
    m_list = buildListPage();
    m_pages->addWidget(m_placeholder);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_untranscribed);
    m_pages->addWidget(m_list);

    // The state passed in is ignored; render reads speakers() itself, so every trigger takes the
    // same path. The call that follows shows the right page before the first update arrives.
    m_feeds->followSpeakers(this, [this](const SpeakersViewState&) { render(); });
    render();
}

MeetingSpeakerSidebar::~MeetingSpeakerSidebar() = default;

QWidget* MeetingSpeakerSidebar::buildListPage()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("meeting-sidebar-speakers"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(6);
    column->addWidget(makePlainLabel(QStringLiteral("说话人"), page, PlainLabelStyle{.font = appFont(AppTextStyle::title)}));
    m_hint = makePlainLabel(QStringLiteral("输入常用称呼标注（会上通常这样称呼），如：小明、王总"), page,
                            PlainLabelStyle{.font = appFont(AppTextStyle::caption),
                                            .color = tokens.textSecondary,
                                            .wordWrap = true});
    m_hint->setObjectName(QStringLiteral("meeting-sidebar-hint"));
    column->addWidget(m_hint);
    column->addWidget(makeDivider(QFrame::HLine, page));

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("meeting-sidebar-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The transparent rule lets the sidebar's muted background show through the scroll area and
    // its viewport.
    setScrollBarStyle(scroll);
    // The sidebar's own background shows through the list.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 8);
    m_rowsLayout->setSpacing(0);
    // The trailing stretch keeps the rows at the top; renderList removes it and adds it again
    // after the rows.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);
    return page;
}

void MeetingSpeakerSidebar::setMeetingId(const std::optional<QString>& meetingId)
{
    // The same id rebuilds nothing, so the texts being typed survive.
    if (meetingId == m_meetingId)
        return;
    m_meetingId = meetingId;
    // Rows and texts of the old meeting go before render, so no tile or typed text is carried into
    // the new one.
    dropAllRows();
    m_nameTexts.clear();
    render();
}

void MeetingSpeakerSidebar::setLiveTranscriptionOff(bool off)
{
    // An unchanged flag skips the render.
    if (off == m_liveTranscriptionOff)
        return;
    m_liveTranscriptionOff = off;
    render();
}

SpeakerNameText* MeetingSpeakerSidebar::nameText(int speakerId) const
{
    return m_nameTexts.find(speakerId);
}

void MeetingSpeakerSidebar::render()
{
    const QList<SpeakerEntry> speakers = m_feeds->speakers().speakers;
    if (!m_meetingId) {
        m_pages->setCurrentWidget(m_placeholder);
    } else if (speakers.isEmpty()) {
        // With no speakers, transcription off picks the blank page, and otherwise the notice that
        // speakers will appear.
        m_pages->setCurrentWidget(m_liveTranscriptionOff ? m_untranscribed : m_empty);
    } else {
        // The naming hint shows only when two or more speakers are listed.
        m_hint->setVisible(speakers.size() >= 2);
        m_pages->setCurrentWidget(m_list);
    }
    // With no meeting an empty list drops every row, so no tiles are kept behind the placeholder.
    renderList(m_meetingId ? speakers : QList<SpeakerEntry>());
    // Many renders in one pass of the event loop queue a single release, which runs after control
    // returns to the loop; the flag is cleared before releasing so a later render can queue
    // another.
    if (!m_releaseQueued) {
        m_releaseQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_releaseQueued = false;
            releaseUnlisted();
        });
    }
}

void MeetingSpeakerSidebar::renderList(const QList<SpeakerEntry>& speakers)
{
    // A row whose speaker and place are unchanged stays, so the field being
    // typed into keeps its focus when the core lists a new speaker.
    std::map<int, Row> kept;
    std::vector<SpeakerLabelTile*> order;
    for (int position = 0; position < speakers.size(); ++position) {
        const SpeakerEntry& entry = speakers.at(position);
        // A speaker id listed twice gets one row, at its first position.
        if (kept.count(entry.speakerId) != 0)
            continue;
        const auto found = m_tiles.find(entry.speakerId);
        // Example: speaker 3 at position 1 with an equal entry keeps its tile; if a new speaker is
        // listed before it, its position becomes 2 and a fresh tile is built, so the old one is
        // dropped.
        if (found != m_tiles.end() && found->second.tile && found->second.position == position &&
            found->second.tile->entry() == entry) {
            order.push_back(found->second.tile);
            // Erasing the reused row from m_tiles keeps dropAllRows below from deleting it.
            kept.emplace(entry.speakerId, found->second);
            m_tiles.erase(found);
            continue;
        }
        const int speakerId = entry.speakerId;
        // The callbacks capture the speaker id, not the tile, so a save still finds its speaker
        // after the tile has been rebuilt.
        auto* tile = new SpeakerLabelTile(
            entry, position, m_nameTexts.forEntry(entry), [this, speakerId] { spawn(saveLabel(speakerId)); },
            [this, speakerId] { spawn(deleteLabel(speakerId)); }, m_rows);
        order.push_back(tile);
        kept.emplace(speakerId, Row{tile, position});
    }
    // A row that goes while the user is in it (a name saved with Enter
    // turns its field into the name) would hand the focus down the window's
    // chain, where Space may press a button of another screen: it stays in
    // the sidebar, on the next field when there is one.
    std::optional<int> focusedSpeaker;
    // Reused rows were erased above, so only rows about to be dropped are checked; focus inside a
    // reused tile stays as it is.
    for (const auto& [speakerId, row] : m_tiles) {
        if (row.tile && row.tile->isAncestorOf(QApplication::focusWidget()))
            focusedSpeaker = speakerId;
    }
    if (focusedSpeaker)
        setFocus(Qt::OtherFocusReason);
    dropAllRows();
    // From here m_tiles holds only the rows of the current list.
    m_tiles = std::move(kept);
    // takeAt removes every layout item, the old stretch included; deleting a widget item does not
    // delete its widget, so reused tiles live on.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (SpeakerLabelTile* tile : order) {
        m_rowsLayout->addWidget(tile);
        // A tile created under a parent that is already shown stays hidden until show is called.
        tile->show();
    }
    m_rowsLayout->addStretch(1);
    // Once the new rows are in place, focusNameFieldFrom gets the new order and the speaker whose
    // row held the focus.
    if (focusedSpeaker)
        focusNameFieldFrom(order, *focusedSpeaker);
}

void MeetingSpeakerSidebar::dropAllRows()
{
    // A tile may be the sender of the click that led here: it goes once the
    // event is over.
    for (auto& [speakerId, row] : m_tiles) {
        // The QPointer is null when the tile has already been destroyed.
        if (!row.tile)
            continue;
        // Hiding takes the tile off screen at once, while its deletion waits for the event to
        // finish.
        row.tile->hide();
        row.tile->deleteLater();
    }
    m_tiles.clear();
}

void MeetingSpeakerSidebar::releaseUnlisted()
{
    // Passes the listed speakers, or an empty list when there is no meeting, to keepOnly.
    m_nameTexts.keepOnly(m_meetingId ? m_feeds->speakers().speakers : QList<SpeakerEntry>());
}

QCoro::Task<void> MeetingSpeakerSidebar::saveLabel(int speakerId)
{
    // Saving and deleting both go through the naming adapter, with the sidebar as context and the
    // shared texts.
    return saveSpeakerName(this, *m_naming, m_nameTexts, speakerId);
}

QCoro::Task<void> MeetingSpeakerSidebar::deleteLabel(int speakerId)
{
    return deleteSpeakerName(this, *m_naming, m_nameTexts, speakerId);
}

} // namespace cf
