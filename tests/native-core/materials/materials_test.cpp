// Drafts and a meeting's reference materials through the core: materials
// stored once per content, counted when skipped or failed, read back in
// order and deleted; a draft saved, refused, reopened with its materials
// and started as the recording meeting.

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_types_wire.h"
#include "common/uuid.h"
#include "core_areas.h"
#include "runtime/scheduler.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::call;
using test::Reply;
using Materials = std::vector<PreMeetingMaterialInput>;

// Builds one material whose id also names its file, so the file name is always the id plus ".md"
// even when the type is xlsx or pdf, as the check on "m2.md" relies on.
PreMeetingMaterialInput material(const std::string& id, const std::string& markdown, FileType type = FileType::md)
{
    return {id, id + ".md", type, markdown};
}

// Passing no draft id creates a new draft; every draft carries the same agenda and one
// participant, which the planned-draft test reads back.
Reply saveDraft(std::optional<std::string> draftId, const std::string& title, const Materials& materials)
{
    return call<std::string>([&](Core& core, Call<std::string> c) {
        core.meetings.meetingSaveDraft(
            std::move(c), {0, draftId, title, "议程", std::vector<Participant>{{"张三", "主持"}}, materials});
    });
}

// The reply holds the persist summary, whose two counts together equal the inputs that were not
// stored.
Reply insert(const std::string& meetingId, const Materials& materials)
{
    return call<MaterialPersistSummary>([&](Core& core, Call<MaterialPersistSummary> c) {
        core.materials.insertPreMeetingMaterials(std::move(c), {0, meetingId, materials});
    });
}

Reply list(const std::string& meetingId)
{
    return call<std::vector<PreMeetingMaterial>>([&](Core& core, Call<std::vector<PreMeetingMaterial>> c) {
        core.materials.listPreMeetingMaterials(std::move(c), {0, meetingId});
    });
}

// The ids of the listed materials, in order.
std::vector<std::string> listedIds(const std::string& meetingId)
{
    // Collects ids in listed order, so comparisons also check the order the core returns.
    std::vector<std::string> ids;
    for (const PreMeetingMaterial& m : list(meetingId).value<std::vector<PreMeetingMaterial>>())
        ids.push_back(m.materialId);
    return ids;
}

Reply remove(const std::string& meetingId)
{
    return call<void>([&](Core& core, Call<void> c) {
        core.materials.deletePreMeetingMaterials(std::move(c), {0, meetingId});
    });
}

// Agenda and one other field are always left empty; an absent title reaches the core as none, and
// the started meeting then shows an empty title.
Reply start(const std::string& id, const std::optional<std::string>& title,
            std::optional<std::vector<Hotword>> hotwords, std::optional<std::string> phraseId)
{
    return call<std::string>([&](Core& core, Call<std::string> c) {
        core.meetings.meetingStart(std::move(c), {0, id, title, std::nullopt, std::nullopt, phraseId, hotwords});
    });
}

Reply end(const std::string& id)
{
    return call<void>([&](Core& core, Call<void> c) { core.meetings.meetingEndFast(std::move(c), {0, id}); });
}

// Lists every meeting and scans for the id, giving nullopt when absent; callers dereference the
// result only after it is known to exist.
std::optional<Meeting> meetingOf(const std::string& id)
{
    const auto listed = call<std::vector<Meeting>>([](Core& core, Call<std::vector<Meeting>> c) {
                            core.meetings.listMeetings(std::move(c), {});
                        }).value<std::vector<Meeting>>();
    for (const Meeting& m : listed) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

class MaterialsTest : public testing::Test {
protected:
    // One core and one manual clock serve the whole suite, so tests share stored data and each
    // test keeps apart by using fresh meeting ids.
    static void SetUpTestSuite()
    {
        Scheduler::instance().useManualClock(1'765'000'000'000);
        Scheduler::instance().setSpeedFactor(100);
        ASSERT_FALSE(test::openFreshCore("materials").empty());
    }
};

TEST_F(MaterialsTest, EachContentIsStoredOnceAndWhatCannotBeStoredIsCounted)
{
    const std::string id = saveDraft(std::nullopt, "周会", {}).value<std::string>();
    const Reply first =
        insert(id, {material("m1", "# 议程"), material("m2", "KPI 表", FileType::xlsx), material("m3", "# 议程")});
    // m1 and m2 are stored, and m3 repeats m1's content, so one input is not stored: 0 + 1.
    EXPECT_EQ(first.value<MaterialPersistSummary>(), (MaterialPersistSummary{0, 1}));
    const Reply second = insert(id, {material("m4", "KPI 表"), material("", "无标识"), material("m1", "改过的内容"),
                                     material("m5", "新材料", FileType::pdf)});
    // m4 repeats m2's content, the empty id cannot be stored, and m1 is already present, so three
    // inputs are not stored: 2 + 1; only m5 is added.
    EXPECT_EQ(second.value<MaterialPersistSummary>(), (MaterialPersistSummary{2, 1}));

    const auto stored = list(id).value<std::vector<PreMeetingMaterial>>();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].materialId, "m1");
    // Inserting m1 again with new content leaves the stored text unchanged.
    EXPECT_EQ(stored[0].markdownText, "# 议程") << "the first content stays";
    EXPECT_EQ(stored[1].fileType, FileType::xlsx);
    EXPECT_EQ(stored[1].fileName, "m2.md");
    EXPECT_EQ(stored[2].materialId, "m5");
    for (const PreMeetingMaterial& m : stored) {
        EXPECT_EQ(m.meetingId, id);
        EXPECT_EQ(m.status, PreMeetingMaterialStatus::ready);
        EXPECT_GT(m.createdAtMs, 0);
    }

    // The same material for another meeting is that meeting's own.
    const std::string other = saveDraft(std::nullopt, "另一场", {}).value<std::string>();
    // Content already stored for the first meeting is accepted here, so duplicates are judged per
    // meeting.
    EXPECT_EQ(insert(other, {material("m1", "# 议程")}).value<MaterialPersistSummary>(),
              (MaterialPersistSummary{0, 0}));
    EXPECT_EQ(listedIds(other), std::vector<std::string>{"m1"});

    // Deleting one meeting's materials leaves the other meeting's copy of m1 in place.
    EXPECT_EQ(remove(id).action(), 0);
    EXPECT_TRUE(listedIds(id).empty());
    EXPECT_EQ(listedIds(other), std::vector<std::string>{"m1"});

    struct Refused {
        const char* name;
        Reply reply;
        const char* code;
    };
    // Each reply is computed while the array is built, so all four calls run before any check.
    const Refused refused[] = {
        {"insert for no meeting", insert(newUuidV4(), {material("m9", "x")}), "BAD_REQUEST"},
        {"insert with a bad id", insert("../x", {material("m9", "x")}), "BAD_REQUEST"},
        {"list with a bad id", list("x"), "BAD_REQUEST"},
        {"delete with a bad id", remove(""), "BAD_REQUEST"},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(r.reply.error().first, r.code) << r.name;
    // A well-formed but unknown id lists as empty, unlike the malformed "x", which is refused.
    EXPECT_TRUE(listedIds(newUuidV4()).empty());
}

TEST_F(MaterialsTest, ADraftKeepsItsMaterialsUntilItIsSavedAgainOrDeleted)
{
    // Material c repeats a's content, so the draft keeps only a and b.
    const std::string id =
        saveDraft(std::nullopt, "草稿", {material("a", "甲"), material("b", "乙"), material("c", "甲")})
            .value<std::string>();
    EXPECT_EQ(listedIds(id), (std::vector<std::string>{"a", "b"})) << "a reopened draft finds them";

    // Saving over the draft returns the same id and replaces the whole material list, dropping a
    // and adding d.
    EXPECT_EQ(saveDraft(id, "草稿二", {material("b", "乙"), material("d", "丁")}).value<std::string>(), id);
    EXPECT_EQ(listedIds(id), (std::vector<std::string>{"b", "d"})) << "saved again: replaced";

    // A save that fails keeps the draft as it was.
    test::onWorker([] { Core::instance().context.injectedFaults().failNext("meetingSaveDraft", 1, "NETWORK_ERROR"); });
    EXPECT_EQ(saveDraft(id, "丢失", {}).error().first, "NETWORK_ERROR");
    // During a draft save, a material with no id fails the whole save, whereas insert only counts
    // it.
    EXPECT_EQ(saveDraft(id, "坏材料", {material("", "无标识")}).error().first, "INTERNAL_ERROR");
    // Neither failed save changed the materials or the title.
    EXPECT_EQ(listedIds(id), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(meetingOf(id)->title, "草稿二");

    // Deleting the meeting also removes its materials.
    call<void>([&](Core& core, Call<void> c) { core.meetings.deleteMeeting(std::move(c), {0, id}); });
    EXPECT_TRUE(listedIds(id).empty());
}

TEST_F(MaterialsTest, ADraftIsSavedOverOnlyWhileItIsPlanned)
{
    const std::string planned = saveDraft(std::nullopt, "计划", {}).value<std::string>();
    const std::string ended = newUuidV4();
    // A fresh id is started and ended so it can serve below as a meeting that is no longer
    // planned.
    ASSERT_EQ(start(ended, "已开", std::nullopt, std::nullopt).action(), 0);
    end(ended);

    const std::optional<Meeting> created = meetingOf(planned);
    ASSERT_TRUE(created);
    EXPECT_TRUE(isUuidV4(planned));
    EXPECT_EQ(created->status, MeetingStatus::planned);
    EXPECT_EQ(created->agenda, "议程");
    EXPECT_EQ(created->participants, (std::vector<Participant>{{"张三", "主持"}}));

    EXPECT_EQ(saveDraft(planned, "改名", {}).value<std::string>(), planned);
    EXPECT_EQ(meetingOf(planned)->title, "改名");
    // Saving over the draft keeps its original start time.
    EXPECT_EQ(meetingOf(planned)->startedAtMs, created->startedAtMs);

    using Error = std::pair<std::string, std::string>;
    // Each case compares both the error code and its message.
    const struct {
        const char* name;
        std::string id;
        Error error;
    } refused[] = {
        {"not planned", ended, {"DRAFT_OVERWRITE_REJECTED", "仅未开始会议可暂存覆盖"}},
        {"unknown", newUuidV4(), {"DRAFT_NOT_FOUND", "草稿不存在"}},
        {"not an id", "draft-1", {"BAD_REQUEST", "会议标识无效"}},
    };
    for (const auto& r : refused)
        EXPECT_EQ(saveDraft(r.id, "覆盖", {}).error(), r.error) << r.name;
    // The refused overwrite left the ended meeting's title and status unchanged.
    EXPECT_EQ(meetingOf(ended)->title, "已开");
    EXPECT_EQ(meetingOf(ended)->status, MeetingStatus::ended);
}

TEST_F(MaterialsTest, AStartedDraftBecomesTheRecordingMeetingWithItsMaterials)
{
    const std::string id = saveDraft(std::nullopt, "旧标题", {material("a", "甲")}).value<std::string>();
    // A start cancelled before it reached the core leaves the draft alone.
    EXPECT_EQ(call<void>([&](Core& core, Call<void> c) {
                  core.meetings.markMeetingAborted(std::move(c), {0, id});
              }).action(),
              0);
    // The abort keeps the draft planned, so it can still be started below.
    EXPECT_EQ(meetingOf(id)->status, MeetingStatus::planned);

    const std::vector<Hotword> hotwords{{"KPI", 4}, {"张三", 3}};
    // Starting with the draft's id reuses that id rather than creating a new meeting.
    EXPECT_EQ(start(id, std::nullopt, hotwords, "phrase-1").value<std::string>(), id);

    const std::optional<Meeting> started = meetingOf(id);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, MeetingStatus::recording);
    EXPECT_EQ(started->title, "") << "the start's fields replace the draft's";
    EXPECT_EQ(started->agenda, std::nullopt);
    EXPECT_EQ(started->hotwords, hotwords);
    EXPECT_EQ(started->phraseId, "phrase-1");
    // The draft's materials stay attached to the recording meeting.
    EXPECT_EQ(listedIds(id), std::vector<std::string>{"a"});
    // Once recording, the meeting can no longer be saved over as a draft.
    EXPECT_EQ(saveDraft(id, "回到草稿", {}).error().first, "DRAFT_OVERWRITE_REJECTED");

    end(id);
    // A second start on an ended id is refused with a conflict, and the fields set by the first
    // start remain.
    EXPECT_EQ(start(id, "再开", std::nullopt, std::nullopt).error(),
              (std::pair<std::string, std::string>{"MEETING_ID_CONFLICT", "会议记录已存在且非草稿，无法覆盖"}));
    EXPECT_EQ(meetingOf(id)->hotwords, hotwords) << "kept after the end";
    EXPECT_EQ(meetingOf(id)->phraseId, "phrase-1");
}

} // namespace
} // namespace cfcore
