// The pre-meeting form: its edits as tables, the splitting of participant
// names, the identity of the value that starts a meeting, and the reset
// with the account.

#include "features/preparation/logic/pre_meeting_form_controller.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>

#include "core/providers/per_account_providers.h"
#include "platform/state/provider_container.h"

namespace cf {
namespace {

Participant person(const char* name, std::optional<QString> role = std::nullopt)
{
    // Names are read as UTF-8 so Chinese literals stay intact; the role is absent unless given.
    return Participant{QString::fromUtf8(name), std::move(role)};
}

PreMeetingMaterialInput material(const char* id)
{
    // For id "a" this gives "a", "a.md", FileType::md and "# a", so two materials with the same id
    // compare equal.
    return PreMeetingMaterialInput{QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral(".md"),
                                   FileType::md, QStringLiteral("# ") + QString::fromLatin1(id)};
}

// rows is the participant list passed in; expected is what expandParticipantNames must return;
// name is only for printing and test naming.
struct ExpandCase {
    const char* name;
    QList<Participant> rows;
    QList<Participant> expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ExpandCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExpandParticipantNamesTest : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandParticipantNamesTest, Expands)
{
    EXPECT_EQ(expandParticipantNames(GetParam().rows), GetParam().expected);
}

// These rows cover several rules. The full-width comma, the enumeration comma, the ASCII comma and
// both semicolons split names, but a space does not. Pieces are trimmed and empty pieces dropped.
// Each piece takes its row's role, trimmed, and a blank or empty role becomes nullopt. Duplicates
// and row order are kept. A row with an empty name yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandParticipantNamesTest,
    testing::Values(
        ExpandCase{"FullWidthCommaAndEnumerationComma",
                   {person("张三，李四、王五", QStringLiteral("  产品 "))},
                   {person("张三", QStringLiteral("产品")), person("李四", QStringLiteral("产品")),
                    person("王五", QStringLiteral("产品"))}},
        ExpandCase{"AsciiCommaAndBothSemicolons",
                   {person("Ann,Bob;Cy；Dee")},
                   {person("Ann"), person("Bob"), person("Cy"), person("Dee")}},
        ExpandCase{"SpaceDoesNotSeparate", {person("张 三")}, {person("张 三")}},
        ExpandCase{"PiecesAreTrimmed", {person(" 张三 , 李四\t")}, {person("张三"), person("李四")}},
        ExpandCase{"OnlySeparatorsGiveNothing", {person("，、;, ")}, {}},
        ExpandCase{"OnlySpacesGiveNothing", {person("   ")}, {}},
        ExpandCase{"BlankRoleBecomesAbsent", {person("张三", QStringLiteral("   "))}, {person("张三")}},
        ExpandCase{"EmptyRoleBecomesAbsent", {person("张三", QString())}, {person("张三")}},
        ExpandCase{"SameNameTwiceStaysTwice", {person("张三"), person("张三")}, {person("张三"), person("张三")}},
        ExpandCase{"RowOrderAndRolesKept",
                   {person("甲、乙", QStringLiteral("研发")), person(""), person("丙", QStringLiteral("测试"))},
                   {person("甲", QStringLiteral("研发")), person("乙", QStringLiteral("研发")),
                    person("丙", QStringLiteral("测试"))}},
        ExpandCase{"Empty", {}, {}}),
    [](const testing::TestParamInfo<ExpandCase>& param) { return std::string(param.param.name); });

// edit is applied to the loaded form; title, agenda, participants and materials are the expected
// state afterwards; publishes says whether exactly one stateChanged is expected.
struct EditCase {
    const char* name;
    std::function<void(PreMeetingFormController&)> edit;
    QString title;
    QString agenda;
    QList<Participant> participants;
    QList<PreMeetingMaterialInput> materials;
    bool publishes;
};

void PrintTo(const EditCase& c, std::ostream* out)
{
    *out << c.name;
}

class PreMeetingFormEditTest : public testing::TestWithParam<EditCase> {};

// Each edit starts from a form with two participants and two materials.
TEST_P(PreMeetingFormEditTest, Edit)
{
    const EditCase& c = GetParam();
    PreMeetingFormController controller;
    // The argument order is agenda, materials, participants, title. The title keeps its
    // surrounding spaces to show that the form stores text untrimmed.
    controller.loadDraft(QStringLiteral("议程"), {material("a"), material("b")},
                         {person("张三", QStringLiteral("产品")), person("李四")}, QStringLiteral(" 周会 "));
    // Copied before the edit, so the checks below prove an edit builds a new state rather than
    // altering the one already handed out.
    const PreMeetingFormState before = controller.state();
    int published = 0;
    // Connected after loadDraft, so the load's own publish is not counted.
    QObject::connect(&controller, &ControllerBase::stateChanged, [&] { ++published; });

    c.edit(controller);

    const PreMeetingFormState& after = controller.state();
    EXPECT_EQ(after.title, c.title);
    EXPECT_EQ(after.agenda, c.agenda);
    EXPECT_EQ(after.participants, c.participants);
    EXPECT_EQ(after.materials, c.materials);
    // A real change publishes exactly once; an out-of-range index publishes nothing.
    EXPECT_EQ(published, c.publishes ? 1 : 0);
    // The state published before is never changed afterwards.
    EXPECT_EQ(before.participants, (QList<Participant>{person("张三", QStringLiteral("产品")), person("李四")}));
    EXPECT_EQ(before.materials, (QList<PreMeetingMaterialInput>{material("a"), material("b")}));
}

// These match what the test's loadDraft installs, so a row whose lists are untouched expects them.
const QList<Participant> kTwo{person("张三", QStringLiteral("产品")), person("李四")};
const QList<PreMeetingMaterialInput> kMaterials{material("a"), material("b")};

// Out-of-range indexes (5, -1, 2) leave everything as it was. addParticipant appends a row with an
// empty name and no role. addMaterial does not drop duplicates. reset and loadDraft replace all
// four fields, and loadDraft with no agenda gives an empty one.
INSTANTIATE_TEST_SUITE_P(
    Operations, PreMeetingFormEditTest,
    testing::Values(
        EditCase{"SetTitleKeepsBlanks", [](auto& f) { f.setTitle(QStringLiteral("  新标题 ")); },
                 QStringLiteral("  新标题 "), QStringLiteral("议程"), kTwo, kMaterials, true},
        // Every change publishes, also one to the same text.
        EditCase{"SetSameTitlePublishes", [](auto& f) { f.setTitle(QStringLiteral(" 周会 ")); },
                 QStringLiteral(" 周会 "), QStringLiteral("议程"), kTwo, kMaterials, true},
        EditCase{"SetAgenda", [](auto& f) { f.setAgenda(QStringLiteral("1. 回顾\n2. 计划")); },
                 QStringLiteral(" 周会 "), QStringLiteral("1. 回顾\n2. 计划"), kTwo, kMaterials, true},
        EditCase{"SetParticipantNameKeepsRole", [](auto& f) { f.setParticipantName(0, QStringLiteral("王五")); },
                 QStringLiteral(" 周会 "), QStringLiteral("议程"),
                 {person("王五", QStringLiteral("产品")), person("李四")}, kMaterials, true},
        EditCase{"SetParticipantNameOutsideChangesNothing",
                 [](auto& f) { f.setParticipantName(5, QStringLiteral("王五")); }, QStringLiteral(" 周会 "),
                 QStringLiteral("议程"), kTwo, kMaterials, false},
        EditCase{"SetParticipantNameNegativeChangesNothing",
                 [](auto& f) { f.setParticipantName(-1, QStringLiteral("王五")); }, QStringLiteral(" 周会 "),
                 QStringLiteral("议程"), kTwo, kMaterials, false},
        EditCase{"SetParticipantRoleKeepsName", [](auto& f) { f.setParticipantRole(1, QStringLiteral("研发")); },
                 QStringLiteral(" 周会 "), QStringLiteral("议程"),
                 {person("张三", QStringLiteral("产品")), person("李四", QStringLiteral("研发"))}, kMaterials, true},
        EditCase{"SetParticipantRoleAbsent", [](auto& f) { f.setParticipantRole(0, std::nullopt); },
                 QStringLiteral(" 周会 "), QStringLiteral("议程"), {person("张三"), person("李四")}, kMaterials, true},
        EditCase{"SetParticipantRoleOutsideChangesNothing",
                 [](auto& f) { f.setParticipantRole(2, QStringLiteral("x")); }, QStringLiteral(" 周会 "),
                 QStringLiteral("议程"), kTwo, kMaterials, false},
        EditCase{"AddParticipant", [](auto& f) { f.addParticipant(); }, QStringLiteral(" 周会 "),
                 QStringLiteral("议程"), {person("张三", QStringLiteral("产品")), person("李四"), person("")},
                 kMaterials, true},
        EditCase{"RemoveParticipant", [](auto& f) { f.removeParticipant(0); }, QStringLiteral(" 周会 "),
                 QStringLiteral("议程"), {person("李四")}, kMaterials, true},
        EditCase{"RemoveParticipantOutsideChangesNothing", [](auto& f) { f.removeParticipant(2); },
                 QStringLiteral(" 周会 "), QStringLiteral("议程"), kTwo, kMaterials, false},
        EditCase{"AddMaterialAllowsDuplicates", [](auto& f) { f.addMaterial(material("a")); },
                 QStringLiteral(" 周会 "), QStringLiteral("议程"), kTwo,
                 {material("a"), material("b"), material("a")}, true},
        EditCase{"RemoveMaterial", [](auto& f) { f.removeMaterial(1); }, QStringLiteral(" 周会 "),
                 QStringLiteral("议程"), kTwo, {material("a")}, true},
        EditCase{"RemoveMaterialNegativeChangesNothing", [](auto& f) { f.removeMaterial(-1); },
                 QStringLiteral(" 周会 "), QStringLiteral("议程"), kTwo, kMaterials, false},
        EditCase{"Reset", [](auto& f) { f.reset(); }, QString(), QString(), {}, {}, true},
        EditCase{"LoadDraftWithoutAgenda",
                 [](auto& f) { f.loadDraft(std::nullopt, {material("c")}, {person("赵六")}, QStringLiteral("草稿")); },
                 QStringLiteral("草稿"), QString(), {person("赵六")}, {material("c")}, true}),
    [](const testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST(PreMeetingFormControllerTest, StartsEmptyAndResetGivesTheSharedEmptyForm)
{
    PreMeetingFormController controller;
    EXPECT_TRUE(controller.state().title.isEmpty());
    EXPECT_TRUE(controller.state().agenda.isEmpty());
    EXPECT_TRUE(controller.state().participants.isEmpty());
    EXPECT_TRUE(controller.state().materials.isEmpty());

    controller.addParticipant();
    // Clearing the role of a row that has none leaves it equal to person("").
    controller.setParticipantRole(0, std::nullopt);
    EXPECT_EQ(controller.state().participants, (QList<Participant>{person("")}));

    controller.reset();
    EXPECT_TRUE(controller.state().participants.isEmpty());
}

TEST(PreMeetingFormStateTest, CopyWithKeepsWhatIsLeftOut)
{
    const PreMeetingFormState base{QStringLiteral("t"), QStringLiteral("a"), {person("甲")}, {material("m")}};
    // nullopt for the title keeps "t", and the lists not passed at all are carried over from base.
    const PreMeetingFormState copy = base.copyWith(std::nullopt, QStringLiteral("b"));
    EXPECT_EQ(copy.title, QStringLiteral("t"));
    EXPECT_EQ(copy.agenda, QStringLiteral("b"));
    EXPECT_EQ(copy.participants, base.participants);
    EXPECT_EQ(copy.materials, base.materials);
}

// PreMeetingForm compares its lists by shared_ptr identity, not content. The same pointers give
// equal forms with equal hashes. A copy with equal content under a new pointer is unequal. An
// absent draft id differs from "draft-1", and the title is compared exactly, trailing space
// included.
TEST(PreMeetingFormTest, ListsCompareByIdentity)
{
    const auto participants = std::make_shared<const QList<Participant>>(QList<Participant>{person("甲")});
    const auto materials = std::make_shared<const QList<PreMeetingMaterialInput>>();
    const PreMeetingForm form{QStringLiteral("周会"), QString(), participants, materials, QStringLiteral("draft-1")};

    EXPECT_EQ(form, (PreMeetingForm{QStringLiteral("周会"), QString(), participants, materials, QStringLiteral("draft-1")}));
    EXPECT_EQ(qHash(form), qHash(PreMeetingForm{QStringLiteral("周会"), QString(), participants, materials,
                                                 QStringLiteral("draft-1")}));

    const auto equalButDistinct = std::make_shared<const QList<Participant>>(*participants);
    EXPECT_NE(form, (PreMeetingForm{QStringLiteral("周会"), QString(), equalButDistinct, materials, QStringLiteral("draft-1")}));
    EXPECT_NE(form, (PreMeetingForm{QStringLiteral("周会"), QString(), participants, materials, std::nullopt}));
    EXPECT_NE(form, (PreMeetingForm{QStringLiteral("周会 "), QString(), participants, materials, QStringLiteral("draft-1")}));
}

TEST(PreMeetingFormProviderTest, OutlivesItsReadersAndTheAccountResetEmptiesIt)
{
    ProviderContainer container;
    // The title is set through the provider's controller and read back later without any reader
    // kept alive, so the state persists on its own.
    container.controller(preMeetingFormProvider)->setTitle(QStringLiteral("周会"));
    EXPECT_EQ(container.read(preMeetingFormProvider).title, QStringLiteral("周会"));

    // Resetting the account's providers clears the form back to empty.
    invalidatePerAccount(container.ref());

    EXPECT_TRUE(container.read(preMeetingFormProvider).title.isEmpty());
}

} // namespace
} // namespace cf
