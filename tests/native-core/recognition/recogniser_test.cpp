// The stand-in recogniser's transcript: drafts that grow and share their
// segment's id, one final each, speakers in order of first appearance,
// stable on resume, and segments that follow the sound when there is some.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "recognition/dialogue.h"
#include "recognition/recogniser.h"
#include "recognition/wav_writer.h"
#include "support/backup_fixtures.h"

namespace cfcore::recognition {

// Lets the test framework print an event in failure messages as kind, segment id, speaker, time
// span and text.
void PrintTo(const RecognitionEvent& event, std::ostream* out)
{
    *out << (event.isFinal ? "final " : "draft ") << event.segmentId << " speaker " << event.speakerId << " ["
         << event.startMs << ", " << event.endMs << "] " << event.text;
}

namespace {

using test::TempFolder;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

// Advances from the current position in steps of stepMs, clamping the last step to toMs, and
// passes no audio. For example, from 0 to 100 in steps of 40 it calls 40, 80, then 100, because at
// = 120 is still below 140 and is clamped.
std::vector<RecognitionEvent> runTo(Recogniser& recogniser, std::int64_t toMs, std::int64_t stepMs)
{
    std::vector<RecognitionEvent> events;
    for (std::int64_t at = recogniser.positionMs() + stepMs; at < toMs + stepMs; at += stepMs) {
        auto some = recogniser.advanceTo(std::min(at, toMs), {});
        events.insert(events.end(), some.begin(), some.end());
    }
    return events;
}

std::vector<RecognitionEvent> finalsOf(const std::vector<RecognitionEvent>& events)
{
    std::vector<RecognitionEvent> finals;
    for (const auto& event : events) {
        if (event.isFinal)
            finals.push_back(event);
    }
    return finals;
}

// Formats the expected id of the number-th segment, so 1 gives "seg-000001".
std::string segmentId(int number)
{
    char id[16];
    std::snprintf(id, sizeof id, "seg-%06d", number);
    return id;
}

// The rules every stream obeys, whatever drives it.
void expectWellFormed(const std::vector<RecognitionEvent>& events, int firstNumber)
{
    // The pointers point into `events`, which is const and never resized here, so they stay valid
    // through the loop.
    std::map<std::string, const RecognitionEvent*> lastOf;
    std::map<std::string, bool> finished;
    int nextNumber = firstNumber;
    std::int64_t lastFinalEnd = -1;
    for (const auto& event : events) {
        SCOPED_TRACE(event.segmentId + " " + event.text);
        // operator[] gives false for an id not seen yet.
        ASSERT_FALSE(finished[event.segmentId]) << "an event after the segment's final";
        const auto* previous = lastOf[event.segmentId];
        if (previous == nullptr) {
            ASSERT_EQ(event.segmentId, segmentId(nextNumber)) << "ids run on one by one";
            ++nextNumber;
            EXPECT_GE(event.startMs, lastFinalEnd);
        } else {
            EXPECT_EQ(event.startMs, previous->startMs);
            EXPECT_EQ(event.speakerId, previous->speakerId);
            EXPECT_THAT(event.text, StartsWith(previous->text));
            if (!event.isFinal) {
                EXPECT_GT(event.text.size(), previous->text.size()) << "a draft adds to the last one";
                // Drafts of one segment must come at least 150 ms apart.
                EXPECT_GE(event.endMs - previous->endMs, 150);
            }
            EXPECT_GE(event.endMs, previous->endMs);
        }
        EXPECT_GE(event.endMs, event.startMs);
        EXPECT_FALSE(event.text.empty());
        lastOf[event.segmentId] = &event;
        if (event.isFinal) {
            finished[event.segmentId] = true;
            lastFinalEnd = event.endMs;
        }
    }
}

const std::int64_t kHourMs = 3600 * 1000;

TEST(RecogniserTest, FollowsTheDialogueWithGrowingDraftsAndOneFinalEach)
{
    Recogniser recogniser({});
    const auto events = runTo(recogniser, 40 * 60 * 1000, 40);
    expectWellFormed(events, 1);
    const auto finals = finalsOf(events);
    // 40 minutes of talk go round the dialogue more than once.
    const auto& lines = dialogueLines();
    ASSERT_GT(finals.size(), lines.size());
    for (std::size_t i = 0; i < finals.size(); ++i)
        EXPECT_EQ(finals[i].text, renderDialogueText(lines[i % lines.size()].text, {}));

    // Spoken at 4 to 5 code points a second, with drafts along the way.
    for (const auto& final : finals) {
        // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "决定" is 6 bytes
        // but 2 code points.
        const auto codePoints = std::count_if(final.text.begin(), final.text.end(),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        // Integer division floors, so the lower bound of 199 rather than 200 accepts a line whose
        // length in milliseconds is just short of 200 per code point.
        const auto msPerCodePoint = (final.endMs - final.startMs) / codePoints;
        EXPECT_GE(msPerCodePoint, 199);
        EXPECT_LE(msPerCodePoint, 250);
    }
    // On average more than five drafts precede each final.
    EXPECT_GT(events.size() - finals.size(), finals.size() * 5);
    EXPECT_EQ(recogniser.positionMs(), 40 * 60 * 1000);
}

// The same meeting driven in 17 ms steps, in 2500 ms steps, or in a single call must give the same
// events in the same order. Their ids, texts, ends and kinds are compared; their starts are not.
TEST(RecogniserTest, TheSameMeetingWhateverTheStepsAndAtOnce)
{
    Recogniser small({});
    Recogniser large({});
    Recogniser burst({});
    const auto bySmall = runTo(small, 10 * 60 * 1000, 17);
    const auto byLarge = runTo(large, 10 * 60 * 1000, 2500);
    const auto atOnce = burst.advanceTo(10 * 60 * 1000, {});
    ASSERT_THAT(bySmall, SizeIs(byLarge.size()));
    ASSERT_THAT(bySmall, SizeIs(atOnce.size()));
    for (std::size_t i = 0; i < bySmall.size(); ++i) {
        for (const auto* other : {&byLarge[i], &atOnce[i]}) {
            EXPECT_EQ(other->segmentId, bySmall[i].segmentId);
            EXPECT_EQ(other->text, bySmall[i].text);
            EXPECT_EQ(other->endMs, bySmall[i].endMs);
            EXPECT_EQ(other->isFinal, bySmall[i].isFinal);
        }
    }
}

// A target at or before the current position gives nothing and leaves the position where it was,
// here the 5000 set at construction. After the jump to 60000, 30000 is in the past.
TEST(RecogniserTest, TimeNotAfterTheCurrentAnswersNothing)
{
    Recogniser recogniser({.hotwords = {}, .positionMs = 5000, .finalsSoFar = 0, .soundDriven = false});
    EXPECT_THAT(recogniser.advanceTo(5000, {}), IsEmpty());
    EXPECT_THAT(recogniser.advanceTo(100, {}), IsEmpty());
    EXPECT_EQ(recogniser.positionMs(), 5000);
    const auto events = recogniser.advanceTo(60000, {});
    ASSERT_FALSE(events.empty());
    EXPECT_GE(events.front().startMs, 5000);
    EXPECT_THAT(recogniser.advanceTo(30000, {}), IsEmpty());
    EXPECT_EQ(recogniser.positionMs(), 60000);
}

TEST(RecogniserTest, SpeakersAreNumberedInOrderOfFirstAppearance)
{
    Recogniser recogniser({});
    const auto finals = finalsOf(recogniser.advanceTo(kHourMs, {}));
    const auto& lines = dialogueLines();
    ASSERT_GT(finals.size(), lines.size());
    // Maps each voice index to the id it was given, with -1 until a final shows one.
    std::vector<std::int32_t> idOfVoice(dialogueVoices().size(), -1);
    std::int32_t nextId = 0;
    int unknown = 0;
    for (std::size_t i = 0; i < finals.size(); ++i) {
        SCOPED_TRACE(i);
        const int voice = voiceIndexOf(lines[i % lines.size()]);
        const std::int32_t id = finals[i].speakerId;
        auto& known = idOfVoice[static_cast<std::size_t>(voice)];
        if (id == -1) {
            // Only a voice not told apart yet, and only for its first segments.
            EXPECT_EQ(known, -1);
            // Unknown speakers may appear only during the first pass through the dialogue.
            EXPECT_LT(i, lines.size());
            ++unknown;
        } else if (known == -1) {
            EXPECT_EQ(id, nextId) << "a new id is the next one";
            known = id;
            ++nextId;
        } else {
            EXPECT_EQ(id, known) << "a voice keeps its id";
        }
    }
    EXPECT_EQ(nextId, static_cast<std::int32_t>(dialogueVoices().size()));
    EXPECT_GT(unknown, 0);
    // No voice may go unrecognised in more than two segments on average.
    EXPECT_LE(unknown, 2 * static_cast<int>(dialogueVoices().size()));
}

// Once a voice is told apart, every segment it spoke before is revised to
// its id, so no line stays without a speaker that can be named.
TEST(RecogniserTest, AVoiceToldApartTakesItsEarlierSegmentsAlong)
{
    Recogniser recogniser({});
    std::map<std::string, std::int32_t> speakerOf;
    std::map<std::string, int> voiceOf;
    std::map<int, std::int32_t> idOfVoice;
    int revised = 0;
    const auto& lines = dialogueLines();
    int finals = 0;
    for (std::int64_t at = 1000; at <= kHourMs; at += 1000) {
        for (const auto& event : recogniser.advanceTo(at, {})) {
            if (!event.isFinal)
                continue;
            // The final's place in the cycle gives the dialogue line and so the voice that spoke
            // it.
            const int voice = voiceIndexOf(lines[static_cast<std::size_t>(finals) % lines.size()]);
            ++finals;
            speakerOf[event.segmentId] = event.speakerId;
            voiceOf[event.segmentId] = voice;
            if (event.speakerId >= 0)
                idOfVoice[voice] = event.speakerId;
        }
        // Revisions are drained after every one-second step. Each one may name only segments
        // already handed out, still without a speaker, and must carry the id their voice now has.
        for (const SpeakerRevision& revision : recogniser.takeRevisions()) {
            ASSERT_FALSE(revision.segmentIds.empty());
            for (const std::string& id : revision.segmentIds) {
                SCOPED_TRACE(id);
                ASSERT_TRUE(speakerOf.count(id)) << "only segments given out already";
                EXPECT_EQ(speakerOf[id], -1) << "only segments without a speaker";
                EXPECT_EQ(idOfVoice[voiceOf[id]], revision.speakerId) << "the id the voice now speaks with";
                speakerOf[id] = revision.speakerId;
                ++revised;
            }
        }
    }
    ASSERT_GT(finals, static_cast<int>(lines.size()));
    EXPECT_GT(revised, 0);
    // After an hour, every segment must have a speaker, either from its final or from a revision.
    for (const auto& [id, speaker] : speakerOf)
        EXPECT_GE(speaker, 0) << id << " is left without a speaker";
}

// A meeting resumed while a voice is still unknown revises that voice's
// segments of the earlier run as well, by their ids.
TEST(RecogniserTest, AResumedMeetingRevisesTheSegmentsOfTheEarlierRun)
{
    Recogniser original({});
    const auto all = finalsOf(original.advanceTo(kHourMs, {}));
    const auto firstUnknown = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.speakerId < 0; });
    ASSERT_NE(firstUnknown, all.end());
    // kept counts the finals up to and including the first unknown one, so the resumed run
    // continues right after it, as the original did.
    const auto kept = static_cast<std::int32_t>(firstUnknown - all.begin()) + 1;
    Recogniser resumed(
        {.hotwords = {}, .positionMs = firstUnknown->endMs + 700, .finalsSoFar = kept, .soundDriven = false});
    EXPECT_TRUE(resumed.takeRevisions().empty()) << "nothing to revise before anything is heard";
    bool found = false;
    // Starts one second past the resume position and stops as soon as the earlier run's unknown
    // segment shows up in a revision.
    for (std::int64_t at = firstUnknown->endMs + 1700; at <= kHourMs && !found; at += 1000) {
        (void)resumed.advanceTo(at, {});
        for (const SpeakerRevision& revision : resumed.takeRevisions()) {
            for (const std::string& id : revision.segmentIds)
                found = found || id == firstUnknown->segmentId;
        }
    }
    EXPECT_TRUE(found) << firstUnknown->segmentId << " of the earlier run is revised";
}

// A meeting resumed after k finals goes on with the same lines, segment
// ids and speaker ids as the one that was never interrupted.
TEST(RecogniserTest, AResumedMeetingGoesOnAsTheOriginal)
{
    // The original uses "KPI" and the resumed runs use "kpi", so the texts compared below also
    // show that hotword case makes no difference.
    Recogniser original({.hotwords = {{"KPI", 1}}, .positionMs = 0, .finalsSoFar = 0, .soundDriven = false});
    const auto all = finalsOf(original.advanceTo(2 * kHourMs, {}));
    // The kept counts include 0, small values, and values near and beyond the dialogue's 190 to
    // 230 lines, so some resumes fall in a later pass through the lines.
    for (const int kept : {0, 1, 2, 3, 5, 8, 20, 199, 200, 450}) {
        SCOPED_TRACE(kept);
        ASSERT_LT(static_cast<std::size_t>(kept) + 30, all.size());
        const std::int64_t lastEnd = kept == 0 ? 0 : all[static_cast<std::size_t>(kept) - 1].endMs;
        Recogniser resumed(
            {.hotwords = {{"kpi", 1}}, .positionMs = lastEnd + 700, .finalsSoFar = kept, .soundDriven = false});
        // Twenty minutes in 100 ms steps gives at least the 30 finals compared below.
        const auto events = runTo(resumed, lastEnd + 700 + 20 * 60 * 1000, 100);
        expectWellFormed(events, kept + 1);
        const auto finals = finalsOf(events);
        ASSERT_GE(finals.size(), 30u);
        EXPECT_GE(finals.front().startMs, lastEnd + 700);
        for (std::size_t i = 0; i < 30; ++i) {
            const auto& expected = all[static_cast<std::size_t>(kept) + i];
            EXPECT_EQ(finals[i].segmentId, expected.segmentId);
            EXPECT_EQ(finals[i].speakerId, expected.speakerId);
            EXPECT_EQ(finals[i].text, expected.text);
        }
    }
}

TEST(RecogniserTest, HotwordsGivenAtStartMakeTheTermsRight)
{
    std::vector<std::string> terms;
    for (const auto& line : dialogueLines()) {
        for (auto& term : markedTerms(line.text))
            terms.push_back(term);
    }
    ASSERT_FALSE(terms.empty());
    const std::string term = terms.front();
    std::string lowered = term;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        std::vector<HotwordHint> hotwords;
        bool right;
    } cases[] = {
        {"without", {}, false},
        {"with", {{term, 10}}, true},
        {"in another case", {{lowered, 10}}, true},
        {"another word only", {{"不相关", 10}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recogniser recogniser({.hotwords = c.hotwords, .positionMs = 0, .finalsSoFar = 0, .soundDriven = false});
        std::string transcript;
        for (const auto& final : finalsOf(recogniser.advanceTo(kHourMs, {})))
            transcript += final.text;
        // The term appears in the transcript exactly when a hotword matches it, ignoring case; an
        // unrelated hotword changes nothing.
        EXPECT_EQ(transcript.find(term) != std::string::npos, c.right);
    }
}

// Drafts shown so far are kept as the segment's final; nothing of it after.
TEST(RecogniserTest, FlushEndsTheSegmentInProgress)
{
    Recogniser recogniser({});
    std::vector<RecognitionEvent> events;
    // Steps 50 ms at a time until the last event is a draft with at least 6 bytes of text, so a
    // segment is open with something already shown.
    while (events.empty() || events.back().isFinal || events.back().text.size() < 6)
        events = recogniser.advanceTo(recogniser.positionMs() + 50, {});
    const RecognitionEvent draft = events.back();
    // flush turns the open segment into a final with the last draft's text, ending at the current
    // position. A second flush has nothing to end.
    const auto flushed = recogniser.flush();
    ASSERT_THAT(flushed, SizeIs(1));
    EXPECT_TRUE(flushed[0].isFinal);
    EXPECT_EQ(flushed[0].segmentId, draft.segmentId);
    EXPECT_EQ(flushed[0].text, draft.text);
    EXPECT_EQ(flushed[0].endMs, recogniser.positionMs());
    EXPECT_THAT(recogniser.flush(), IsEmpty());

    const auto after = runTo(recogniser, recogniser.positionMs() + 60000, 100);
    ASSERT_FALSE(after.empty());
    for (const auto& event : after)
        EXPECT_NE(event.segmentId, draft.segmentId);
    EXPECT_EQ(after.front().segmentId, segmentId(2));
    EXPECT_GE(after.front().startMs, flushed[0].endMs + 500);
    EXPECT_EQ(finalsOf(after).front().text, renderDialogueText(dialogueLines()[1].text, {}));
}

TEST(RecogniserTest, FlushBeforeAnyDraftDropsNothingOfTheDialogue)
{
    // When the first draft comes, the segment has been open for 150 ms.
    std::int64_t firstDraftMs = 0;
    {
        Recogniser probe({});
        // Steps 1 ms at a time to find the moment the first event appears.
        while (probe.advanceTo(probe.positionMs() + 1, {}).empty())
            ;
        firstDraftMs = probe.positionMs();
    }
    Recogniser recogniser({});
    // Stops 1 ms before that moment, while the segment is open but nothing of it has been shown.
    ASSERT_THAT(recogniser.advanceTo(firstDraftMs - 1, {}), IsEmpty());
    EXPECT_THAT(recogniser.flush(), IsEmpty());
    const auto finals = finalsOf(runTo(recogniser, 60000, 100));
    ASSERT_FALSE(finals.empty());
    EXPECT_EQ(finals.front().segmentId, segmentId(1));
    EXPECT_EQ(finals.front().text, renderDialogueText(dialogueLines()[0].text, {}));
}

TEST(RecogniserTest, WhileMutedNothingIsHeardAndItsLinesAreLost)
{
    Recogniser recogniser({});
    std::vector<RecognitionEvent> before;
    // Steps until the last event is a draft, so a segment is open when the mute starts.
    while (before.empty() || before.back().isFinal)
        before = recogniser.advanceTo(recogniser.positionMs() + 100, {});
    const std::int64_t mutedAt = recogniser.positionMs();
    recogniser.setMuted(true);
    // The segment in progress ends where the mute began.
    const auto closing = recogniser.advanceTo(mutedAt + 100, {});
    ASSERT_THAT(closing, SizeIs(1));
    EXPECT_TRUE(closing[0].isFinal);
    EXPECT_EQ(closing[0].segmentId, before.back().segmentId);
    EXPECT_EQ(closing[0].endMs, mutedAt);
    // Two minutes of muted time give no events, and a flush has nothing to end.
    EXPECT_THAT(runTo(recogniser, mutedAt + 120000, 250), IsEmpty());
    EXPECT_THAT(recogniser.flush(), IsEmpty());

    recogniser.setMuted(false);
    const auto after = runTo(recogniser, mutedAt + 180000, 100);
    // Ids continue at 2 after the muted gap.
    expectWellFormed(after, 2);
    const auto finals = finalsOf(after);
    ASSERT_FALSE(finals.empty());
    EXPECT_GE(finals.front().startMs, mutedAt + 120000);
    // Two minutes of the dialogue went by unheard.
    const auto& lines = dialogueLines();
    EXPECT_NE(finals.front().text, renderDialogueText(lines[1].text, {}));
    EXPECT_NE(finals.front().text, renderDialogueText(lines[2].text, {}));
}

// Sound-driven: a synthetic recording of tone bursts.
struct Burst {
    // Tone bounds in milliseconds from the start of the recording.
    std::int64_t fromMs;
    std::int64_t toMs;
};

// Called before each step with the step's start; may act on the recogniser
// and add what it answers.
using StepHook = std::function<void(Recogniser&, std::int64_t, std::vector<RecognitionEvent>&)>;

// Builds a 16 kHz track with tones at the given bursts, resamples it to the given rate and channel
// count, and writes it as a WAV file. The file is read back through openWavFile and fed to a
// sound-driven recogniser one step at a time. The hook runs before each step.
std::vector<RecognitionEvent> listen(const std::vector<Burst>& bursts, std::int64_t lengthMs, std::uint32_t rate,
                                     std::uint16_t channels, std::int64_t stepMs, const StepHook& hook = {})
{
    TempFolder folder;
    auto track = test::quietTrack(lengthMs);
    for (const Burst& burst : bursts)
        test::addTone(track, burst.fromMs, burst.toMs, 6000);
    // The same sound at the file's rate and channel count.
    std::vector<std::int16_t> samples;
    // For example, 13000 ms at 44100 Hz gives 573300 frames.
    const auto frames = static_cast<std::size_t>(lengthMs * rate / 1000);
    for (std::size_t i = 0; i < frames; ++i) {
        // Takes the track sample at or before the frame's time, clamped to the last sample; at
        // 44100 Hz, frame 441 maps to sample 160. Every channel gets the same sample, so averaging
        // them gives it back.
        const std::int16_t sample = track[std::min(track.size() - 1, i * 16000 / rate)];
        for (std::uint16_t c = 0; c < channels; ++c)
            samples.push_back(sample);
    }
    test::WavSpec spec;
    spec.rate = rate;
    spec.channels = channels;
    test::writeBytes(folder / "talk.wav", test::wavBytes(spec, samples));
    auto source = openWavFile(folder / "talk.wav");
    EXPECT_NE(source, nullptr);
    // The failure is already recorded by the check above; returning no events lets the caller's
    // own checks fail without a crash.
    if (source == nullptr)
        return {};
    Recogniser recogniser({.hotwords = {}, .positionMs = 0, .finalsSoFar = 0, .soundDriven = true});
    std::vector<RecognitionEvent> events;
    for (std::int64_t at = 0; at < lengthMs; at += stepMs) {
        if (hook)
            hook(recogniser, at, events);
        std::vector<std::int16_t> audio;
        // Each step reads exactly the interval it advances over, so the audio handed to advanceTo
        // lines up with the recogniser's time.
        source->read(at, at + stepMs, audio);
        auto some = recogniser.advanceTo(at + stepMs, audio);
        events.insert(events.end(), some.begin(), some.end());
    }
    return events;
}

TEST(RecogniserTest, WithSoundEachVoicedStretchIsOneSegment)
{
    // The last burst starts and ends off every step boundary used below, so edges are found inside
    // a step and not only where a step begins.
    const std::vector<Burst> bursts = {{1000, 2200}, {3000, 3500}, {4100, 7600}, {8000, 8900}, {10013, 11987}};
    const struct {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
        std::int64_t stepMs;
    } cases[] = {
        {"16 kHz mono in 100 ms steps", 16000, 1, 100},
        {"44.1 kHz stereo in 33 ms steps", 44100, 2, 33},
        {"48 kHz mono in 1 s steps", 48000, 1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto events = listen(bursts, 13000, c.rate, c.channels, c.stepMs);
        expectWellFormed(events, 1);
        const auto finals = finalsOf(events);
        ASSERT_THAT(finals, SizeIs(bursts.size()));
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            // Segment edges must fall within 40 ms of the tone's edges.
            EXPECT_NEAR(finals[i].startMs, bursts[i].fromMs, 40);
            EXPECT_NEAR(finals[i].endMs, bursts[i].toMs, 40);
            EXPECT_EQ(finals[i].text, renderDialogueText(dialogueLines()[i].text, {}));
        }
        // A draft or more in each stretch but the shortest.
        EXPECT_GT(events.size(), finals.size() + 10);
    }
}

TEST(RecogniserTest, AVeryLongStretchIsSplit)
{
    // A single 40 s tone must come out as three segments.
    const auto finals = finalsOf(listen({{500, 40500}}, 42000, 16000, 1, 200));
    ASSERT_THAT(finals, SizeIs(3));
    EXPECT_NEAR(finals[0].startMs, 500, 40);
    // The pieces join end to start, with no gap between them.
    EXPECT_EQ(finals[1].startMs, finals[0].endMs);
    EXPECT_EQ(finals[2].startMs, finals[1].endMs);
    EXPECT_NEAR(finals[2].endMs, 40500, 40);
}

// A mute or a pause ends the stretch in progress with what it showed; what
// is said while muted is not heard, and the dialogue goes on after it.
TEST(RecogniserTest, WithSoundMuteAndFlushEndTheStretch)
{
    // The mute starts in the middle of the second burst, the third burst lies wholly inside the
    // mute, and the flush falls in the middle of the fifth burst.
    const std::vector<Burst> bursts = {{1000, 2000}, {3000, 5000}, {7000, 8000}, {9000, 10000}, {11000, 13000}};
    const auto events = listen(bursts, 15000, 16000, 1, 100, [](Recogniser& r, std::int64_t at, auto& out) {
        if (at == 3500)
            r.setMuted(true);
        if (at == 8500)
            r.setMuted(false);
        if (at == 12000) {
            const auto flushed = r.flush();
            out.insert(out.end(), flushed.begin(), flushed.end());
        }
    });
    expectWellFormed(events, 1);
    const auto finals = finalsOf(events);
    ASSERT_GE(finals.size(), 4u);
    const auto line = [](std::size_t i) { return renderDialogueText(dialogueLines()[i].text, {}); };
    EXPECT_EQ(finals[0].text, line(0));
    // Cut by the mute: what its drafts showed, ending at the mute.
    EXPECT_NEAR(finals[1].startMs, 3000, 40);
    EXPECT_NEAR(finals[1].endMs, 3500, 40);
    EXPECT_LT(finals[1].text.size(), line(1).size());
    EXPECT_THAT(line(1), StartsWith(finals[1].text));
    // The burst at 7 s is never heard; the next one takes the next line.
    EXPECT_NEAR(finals[2].startMs, 9000, 40);
    EXPECT_EQ(finals[2].text, line(2));
    // Flushed at 12 s; the voice going on after it is a segment of its own.
    ASSERT_THAT(finals, SizeIs(5));
    EXPECT_NEAR(finals[3].startMs, 11000, 40);
    EXPECT_NEAR(finals[3].endMs, 12000, 40);
    EXPECT_THAT(line(3), StartsWith(finals[3].text));
    EXPECT_NEAR(finals[4].startMs, 12000, 40);
    EXPECT_NEAR(finals[4].endMs, 13000, 40);
    EXPECT_EQ(finals[4].text, line(4));
}

TEST(RecogniserTest, SilenceGivesNoSegmentWhenSoundDriven)
{
    // Twenty seconds of silence give no events at all, neither drafts nor finals.
    EXPECT_THAT(listen({}, 20000, 16000, 1, 100), IsEmpty());
}

} // namespace
} // namespace cfcore::recognition
