#include "recognition/recogniser.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "recognition/dialogue.h"
#include "recognition/voice_activity.h"

namespace cfcore::recognition {
namespace {

// Without sound a line is spoken at 4 to 5 code points a second, after a
// pause of half a second to two seconds.
constexpr std::int64_t kFastestMsPerCodePoint = 200;
constexpr std::int64_t kSlowestMsPerCodePoint = 250;
constexpr std::int64_t kShortestPauseMs = 500;
constexpr std::int64_t kLongestPauseMs = 2000;
constexpr std::int64_t kShortestDraftGapMs = 150;
constexpr std::int64_t kLongestDraftGapMs = 300;
// A voiced stretch longer than this is cut into segments, as a recogniser
// ends a sentence that has gone on too long.
constexpr std::int64_t kLongestSegmentMs = 15000;
constexpr std::int64_t kSamplesPerMs = kSampleRate / 1000;

// Deterministic variation from a position in the dialogue, so that a
// meeting replayed or resumed comes out the same.
std::uint64_t mix(std::uint64_t value, std::uint64_t salt)
{
    std::uint64_t z = value * 0x9E3779B97F4A7C15ull + salt * 0xBF58476D1CE4E5B9ull + 0x94D049BB133111EBull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::int64_t between(std::uint64_t random, std::int64_t low, std::int64_t high)
{
    return low + static_cast<std::int64_t>(random % static_cast<std::uint64_t>(high - low + 1));
}

struct RenderedLine {
    std::string text;
    // Byte offset of the end of each code point.
    std::vector<std::size_t> codePointEnds;
    int voice = 0;
};

RenderedLine renderLine(const DialogueLine& line, const std::vector<HotwordHint>& hotwords)
{
    RenderedLine rendered;
    rendered.text = renderDialogueText(line.text, hotwords);
    rendered.voice = voiceIndexOf(line);
    for (std::size_t i = 1; i <= rendered.text.size(); ++i) {
        if (i == rendered.text.size() || (static_cast<unsigned char>(rendered.text[i]) & 0xC0) != 0x80)
            rendered.codePointEnds.push_back(i);
    }
    return rendered;
}

// Speaker ids in order of first appearance. A new voice is first told
// apart after a few segments (none for the first voice, then one or two),
// and a segment counts only once its final is out. The segments heard
// before are then revised to the new id.
class SpeakerTable {
public:
    explicit SpeakerTable(std::size_t voices)
        : m_ids(voices, -1)
        , m_heard(voices, 0)
        , m_unknownSegments(voices)
    {
    }

    std::int32_t idFor(int voice) const
    {
        const auto v = static_cast<std::size_t>(voice);
        if (m_ids[v] >= 0)
            return m_ids[v];
        return m_heard[v] + 1 > segmentsBeforeKnown(voice) ? m_nextId : -1;
    }

    // `segmentId` was given out with `speakerId`.
    void heard(int voice, const std::string& segmentId, std::int32_t speakerId)
    {
        const auto v = static_cast<std::size_t>(voice);
        if (m_ids[v] >= 0)
            return;
        if (speakerId < 0)
            m_unknownSegments[v].push_back(segmentId);
        if (++m_heard[v] <= segmentsBeforeKnown(voice))
            return;
        m_ids[v] = m_nextId++;
        if (!m_unknownSegments[v].empty())
            m_revisions.push_back({m_ids[v], std::move(m_unknownSegments[v])});
        m_unknownSegments[v].clear();
    }

    std::vector<SpeakerRevision> takeRevisions() { return std::exchange(m_revisions, {}); }

    bool allKnown() const
    {
        return std::none_of(m_ids.begin(), m_ids.end(), [](std::int32_t id) { return id < 0; });
    }

private:
    static int segmentsBeforeKnown(int voice) { return voice == 0 ? 0 : 1 + voice % 2; }

    std::vector<std::int32_t> m_ids;
    std::vector<int> m_heard;
    std::vector<std::vector<std::string>> m_unknownSegments;
    std::vector<SpeakerRevision> m_revisions;
    std::int32_t m_nextId = 0;
};

std::string segmentIdOf(std::int64_t number)
{
    char id[32];
    std::snprintf(id, sizeof id, "seg-%06lld", static_cast<long long>(number));
    return id;
}

struct OpenSegment {
    std::string id;
    std::int64_t line = 0;
    std::int32_t speakerId = -1;
    std::int64_t startMs = 0;
    // When the line is fully spoken: the final's time without sound, the
    // pace of the reveal with it.
    std::int64_t durationMs = 0;
    std::size_t revealed = 0;
    int drafts = 0;
    std::int64_t nextDraftMs = 0;
};

} // namespace

struct Recogniser::State {
    RecogniserStart start;
    std::vector<RenderedLine> lines;
    SpeakerTable speakers;
    std::int64_t positionMs = 0;
    std::int64_t nextLine = 0;
    std::int64_t segments = 0;
    bool muted = false;
    std::optional<OpenSegment> open;
    std::int64_t nextStartMs = 0;
    VoiceActivity voice;
    std::vector<std::int16_t> pending;

    explicit State(RecogniserStart from)
        : start(std::move(from))
        , speakers(dialogueVoices().size())
        , positionMs(start.positionMs)
        , nextLine(std::max<std::int32_t>(start.finalsSoFar, 0))
        , segments(nextLine)
    {
        for (const DialogueLine& line : dialogueLines())
            lines.push_back(renderLine(line, start.hotwords));
        // The finals stored before a resume: the k-th had segment id k + 1
        // and, as the replay takes it, line k; a voice still unknown after
        // them has those segments revised once it is told apart.
        for (std::int64_t line = 0; line < nextLine && !speakers.allKnown(); ++line) {
            const int voice = lineAt(line).voice;
            speakers.heard(voice, segmentIdOf(line + 1), speakers.idFor(voice));
        }
        // What the earlier run revised is stored already.
        (void)speakers.takeRevisions();
        nextStartMs = positionMs + pauseBefore(nextLine);
    }

    const RenderedLine& lineAt(std::int64_t line) const { return lines[static_cast<std::size_t>(line) % lines.size()]; }

    std::int64_t durationOf(std::int64_t line) const
    {
        const auto codePoints = static_cast<std::int64_t>(lineAt(line).codePointEnds.size());
        return std::max<std::int64_t>(codePoints, 1)
               * between(mix(static_cast<std::uint64_t>(line), 1), kFastestMsPerCodePoint, kSlowestMsPerCodePoint);
    }

    static std::int64_t pauseBefore(std::int64_t line)
    {
        return between(mix(static_cast<std::uint64_t>(line), 2), kShortestPauseMs, kLongestPauseMs);
    }

    std::int64_t draftGap(const OpenSegment& segment) const
    {
        const auto key = static_cast<std::uint64_t>(segment.line) * 4096u + static_cast<std::uint64_t>(segment.drafts);
        return between(mix(key, 3), kShortestDraftGapMs, kLongestDraftGapMs);
    }

    void openSegment(std::int64_t startMs)
    {
        OpenSegment segment;
        segment.id = segmentIdOf(segments + 1);
        segment.line = nextLine;
        segment.speakerId = speakers.idFor(lineAt(nextLine).voice);
        segment.startMs = startMs;
        segment.durationMs = durationOf(nextLine);
        segment.nextDraftMs = startMs + draftGap(segment);
        open = std::move(segment);
    }

    RecognitionEvent eventFor(const OpenSegment& segment, bool isFinal, std::int64_t endMs) const
    {
        const RenderedLine& line = lineAt(segment.line);
        RecognitionEvent event;
        event.isFinal = isFinal;
        event.segmentId = segment.id;
        event.speakerId = segment.speakerId;
        event.text =
            segment.revealed == 0 ? std::string() : line.text.substr(0, line.codePointEnds[segment.revealed - 1]);
        event.startMs = segment.startMs;
        event.endMs = std::max(endMs, segment.startMs);
        return event;
    }

    // A draft at `atMs` when the reveal has grown: at least one code point
    // more than the last draft, as much as the time spoken so far says.
    void draftAt(std::int64_t atMs, std::vector<RecognitionEvent>& events)
    {
        OpenSegment& segment = *open;
        const std::size_t total = lineAt(segment.line).codePointEnds.size();
        const auto spoken = static_cast<std::size_t>((static_cast<std::int64_t>(total) * (atMs - segment.startMs))
                                                     / std::max<std::int64_t>(segment.durationMs, 1));
        const std::size_t revealed = std::min(total, std::max(segment.revealed + 1, spoken));
        if (revealed <= segment.revealed)
            return;
        segment.revealed = revealed;
        ++segment.drafts;
        events.push_back(eventFor(segment, false, atMs));
    }

    // The segment's final, with the whole line when it was spoken to its
    // end, else with what its drafts had shown.
    void finish(bool wholeLine, std::int64_t endMs, std::vector<RecognitionEvent>& events)
    {
        OpenSegment& segment = *open;
        if (wholeLine)
            segment.revealed = lineAt(segment.line).codePointEnds.size();
        events.push_back(eventFor(segment, true, endMs));
        speakers.heard(lineAt(segment.line).voice, segment.id, segment.speakerId);
        ++segments;
        ++nextLine;
        open.reset();
    }

    // Ends the open segment now. One that showed nothing yet is dropped
    // and its line is still to come.
    void cut(std::int64_t endMs, std::vector<RecognitionEvent>& events)
    {
        if (open && open->drafts > 0)
            finish(false, endMs, events);
        open.reset();
        nextStartMs = positionMs + pauseBefore(nextLine);
    }

    void flush(std::vector<RecognitionEvent>& events)
    {
        if (start.soundDriven) {
            if (open)
                cut(voice.stretchEndMs(), events);
            voice.reset();
        } else if (open) {
            cut(positionMs, events);
        }
    }

    void followDialogue(std::int64_t nowMs, std::vector<RecognitionEvent>& events)
    {
        for (;;) {
            if (!open) {
                if (nextStartMs > nowMs)
                    return;
                openSegment(nextStartMs);
            }
            const std::int64_t endMs = open->startMs + open->durationMs;
            while (open->nextDraftMs < endMs && open->nextDraftMs <= nowMs) {
                const std::int64_t atMs = open->nextDraftMs;
                draftAt(atMs, events);
                open->nextDraftMs = atMs + draftGap(*open);
            }
            if (endMs > nowMs)
                return;
            finish(true, endMs, events);
            nextStartMs = endMs + pauseBefore(nextLine);
        }
    }

    // Lines whose time falls in a mute are never heard.
    void skipMutedLines(std::int64_t nowMs)
    {
        while (nextStartMs < nowMs) {
            const std::int64_t endMs = nextStartMs + durationOf(nextLine);
            ++nextLine;
            nextStartMs = endMs + pauseBefore(nextLine);
        }
    }

    void followSound(std::span<const std::int16_t> audio, std::vector<RecognitionEvent>& events)
    {
        // `pending` holds the tail of the last call that did not fill a frame.
        std::int64_t cursor = positionMs * kSamplesPerMs - static_cast<std::int64_t>(pending.size());
        pending.insert(pending.end(), audio.begin(), audio.end());
        std::size_t used = 0;
        for (; used + kFrameSamples <= pending.size(); used += kFrameSamples, cursor += kFrameSamples) {
            const std::int64_t frameStartMs = cursor / kSamplesPerMs;
            const auto change =
                voice.feed(std::span<const std::int16_t>(pending.data() + used, kFrameSamples), frameStartMs);
            onFrame(change, frameStartMs + kFrameMs, events);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    }

    void onFrame(VoiceActivity::Change change, std::int64_t frameEndMs, std::vector<RecognitionEvent>& events)
    {
        if (change == VoiceActivity::Change::Opened)
            openSegment(voice.stretchStartMs());
        if (!open)
            return;
        if (change == VoiceActivity::Change::Closed) {
            finish(true, voice.stretchEndMs(), events);
            return;
        }
        if (voice.lastFrameVoiced() && frameEndMs >= open->nextDraftMs) {
            draftAt(frameEndMs, events);
            open->nextDraftMs = frameEndMs + draftGap(*open);
        }
        if (frameEndMs - open->startMs >= kLongestSegmentMs) {
            finish(true, frameEndMs, events);
            openSegment(frameEndMs);
        }
    }
};

Recogniser::Recogniser(RecogniserStart start)
    : m_state(std::make_unique<State>(std::move(start)))
{
}

Recogniser::~Recogniser() = default;

std::vector<RecognitionEvent> Recogniser::advanceTo(std::int64_t nowMs, std::span<const std::int16_t> audio)
{
    State& s = *m_state;
    std::vector<RecognitionEvent> events;
    if (nowMs <= s.positionMs)
        return events;
    if (s.muted) {
        if (s.open)
            s.cut(s.start.soundDriven ? s.voice.stretchEndMs() : s.positionMs, events);
        if (s.start.soundDriven) {
            s.voice.reset();
            s.pending.clear();
        } else {
            s.skipMutedLines(nowMs);
        }
    } else if (s.start.soundDriven) {
        s.followSound(audio, events);
    } else {
        s.followDialogue(nowMs, events);
    }
    s.positionMs = nowMs;
    return events;
}

std::vector<RecognitionEvent> Recogniser::flush()
{
    std::vector<RecognitionEvent> events;
    m_state->flush(events);
    return events;
}

std::vector<RecognitionEvent> Recogniser::flushPreview() const
{
    State copy = *m_state;
    std::vector<RecognitionEvent> events;
    copy.flush(events);
    return events;
}

std::vector<SpeakerRevision> Recogniser::takeRevisions()
{
    return m_state->speakers.takeRevisions();
}

void Recogniser::setMuted(bool muted)
{
    m_state->muted = muted;
}

std::int64_t Recogniser::positionMs() const
{
    return m_state->positionMs;
}

} // namespace cfcore::recognition
