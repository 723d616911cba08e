/*
 * Checks the include checker on small in-memory trees, then on the real source tree. Each
 * parameterised case builds a few SourceFile values and runs checkIncludes or findCycle against
 * the shared kFeatureGraph or against a graph of its own. The result is compared with an expected
 * Violation list or cycle, and on failure every violation is printed through describeAll. The
 * first suite puts one include on a fixed third line, and the transitive suite writes one include
 * per line, so line n holds the n-th include. The SourceTreeTest cases read CF_SOURCE_DIR, so
 * kFeatureGraph has to match the features folder exactly and every real include has to pass.
 */
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "architecture/include_rules.h"

namespace cf::architecture {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// What may include what among the features. Every routed screen is a page,
// but for the network page, which is only the proxy block's form under a
// title bar and so stays with that block; pages include none of each
// other's logic and embed another page's view only along a view edge, and
// reach the logic behind it only through that view; the building blocks
// serve every page and use each other only along the edges below.
const FeatureGraph kFeatureGraph{
    .pages = {"meeting", "postmeeting", "library", "home", "importing", "qa", "todos", "settings", "auth",
              "onboarding", "recordings", "migration"},
    .buildingBlocks = {"consent", "proxy", "speakers", "terms", "preparation", "transcript"},
    .edges =
        {
            // The side panel's question view.
            {"postmeeting", "qa", EdgeKind::view},
            // The rename dialog.
            {"library", "postmeeting", EdgeKind::view},
            // The open route and the resume dialog.
            {"home", "library", EdgeKind::view},
            // The first run's sign-in step.
            {"onboarding", "auth", EdgeKind::view},
            // The final lines carry their speakers.
            {"transcript", "speakers", EdgeKind::use},
        },
};

// Joins the violations through operator<<, one per line, so a failed expectation shows each file,
// line, rule and chain instead of gtest's raw dump.
std::string describeAll(const std::vector<Violation>& violations)
{
    std::ostringstream out;
    for (const Violation& violation : violations)
        out << violation << '\n';
    return out.str();
}

// The file under check includes `include` on its third line; `present` are
// the files beside it in the tree.
struct IncludeCase {
    // Becomes the test's name through the suites' name generators and PrintTo, so it must be a
    // valid gtest name and differ from the other cases' names.
    const char* name;
    const char* file;
    const char* include;
    // These files are added with empty text. They only make resolve treat a path as known, so a
    // relative include can land beside the includer, as in ownFolderBeside.
    std::vector<std::string> present;
    // The rule of the single expected violation, or none when the include must pass.
    std::optional<Rule> broken;
};

// Lets gtest print a failing parameter by its name rather than by the struct's bytes.
void PrintTo(const IncludeCase& c, std::ostream* out)
{
    *out << c.name;
}

class IncludeRulesTest : public ::testing::TestWithParam<IncludeCase> {};

// The comment line and blank line ahead of the include make 3 the expected line number.
// ElementsAreArray compares whole Violation values, so a broken case must yield exactly one
// violation with an empty through chain. An extra report from the transitive walk would fail the
// case as well.
TEST_P(IncludeRulesTest, FlagsTheBrokenRuleAtTheIncludesLine)
{
    const IncludeCase& c = GetParam();
    std::vector<SourceFile> files{{c.file, std::string("// One.\n\n#include \"") + c.include + "\"\n"}};
    for (const std::string& path : c.present)
        files.push_back({path, ""});

    const std::vector<Violation> violations = checkIncludes(files, kFeatureGraph);

    if (c.broken) {
        EXPECT_THAT(violations, ElementsAreArray({Violation{c.file, 3, c.include, *c.broken}}))
            << describeAll(violations);
    } else {
        EXPECT_THAT(violations, IsEmpty()) << describeAll(violations);
    }
}

// In relativeIncludeOfPageLogic, "../../meeting/logic/c.h" beside
// "features/postmeeting/logic/a.cpp" normalises to "features/meeting/logic/c.h", which is present,
// so it counts as another page's logic. In besideWinsOverSrc the present "features/meeting/ui/v.h"
// wins over the ui layer's "ui/v.h", which keeps the include inside meeting. thirdPartyHeader
// resolves neither beside the file nor under a src/ folder, so it is ignored.
// viewEdgeIsNoLogicEdge shows that a view edge allows only ui to ui, and embedAgainstTheEdge shows
// that edges have a direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeRulesTest,
    ::testing::Values(
        IncludeCase{"coreIncludesUi", "core/meetings/a.cpp", "ui/widgets/b.h", {}, Rule::lowerLayerIncludesUpper},
        IncludeCase{"platformIncludesFeature", "platform/state/a.h", "features/meeting/logic/c.h", {},
                    Rule::lowerLayerIncludesUpper},
        IncludeCase{"nativeIncludesApp", "native/bridge/a.cpp", "app/root/confera_app.h", {},
                    Rule::lowerLayerIncludesUpper},
        IncludeCase{"uiIncludesFeature", "ui/widgets/a.cpp", "features/qa/ui/v.h", {}, Rule::uiIncludesFeatureOrApp},
        IncludeCase{"featureIncludesApp", "features/home/ui/a.cpp", "app/router/route_table.h", {},
                    Rule::featureIncludesApp},
        IncludeCase{"logicIncludesSharedView", "features/meeting/logic/a.cpp", "ui/widgets/app_snack_bar.h", {},
                    Rule::logicIncludesView},
        IncludeCase{"logicIncludesItsOwnView", "features/meeting/logic/a.cpp", "features/meeting/ui/v.h", {},
                    Rule::logicIncludesView},
        IncludeCase{"pageViewIncludesPageLogic", "features/library/ui/a.cpp", "features/postmeeting/logic/c.h", {},
                    Rule::pageIncludesPageLogic},
        IncludeCase{"pageLogicIncludesPageLogic", "features/importing/logic/a.cpp", "features/meeting/logic/c.h", {},
                    Rule::pageIncludesPageLogic},
        IncludeCase{"relativeIncludeOfPageLogic", "features/postmeeting/logic/a.cpp", "../../meeting/logic/c.h",
                    {"features/meeting/logic/c.h"}, Rule::pageIncludesPageLogic},
        IncludeCase{"undeclaredPageEmbed", "features/postmeeting/ui/a.cpp", "features/meeting/ui/v.h", {},
                    Rule::undeclaredPageEmbed},
        IncludeCase{"embedAgainstTheEdge", "features/library/ui/a.cpp", "features/home/ui/v.h", {},
                    Rule::undeclaredPageEmbed},
        IncludeCase{"blocksWithoutEdge", "features/transcript/logic/a.cpp", "features/terms/logic/t.h", {},
                    Rule::undeclaredBlockEdge},
        IncludeCase{"blockIncludesPage", "features/speakers/ui/a.cpp", "features/meeting/ui/v.h", {},
                    Rule::undeclaredBlockEdge},
        IncludeCase{"viewEdgeIsNoLogicEdge", "features/onboarding/ui/a.cpp", "features/auth/logic/c.h", {},
                    Rule::pageIncludesPageLogic},
        IncludeCase{"routedScreenIsAPage", "features/home/ui/a.cpp", "features/recordings/logic/c.h", {},
                    Rule::pageIncludesPageLogic},
        IncludeCase{"undeclaredFeature", "features/newcomer/ui/a.cpp", "features/meeting/ui/v.h", {},
                    Rule::undeclaredFeature},
        IncludeCase{"allowedEmbed", "features/home/ui/a.cpp", "features/library/ui/v.h", {}, std::nullopt},
        IncludeCase{"pageLogicUsesBlockLogic", "features/meeting/logic/a.cpp", "features/speakers/logic/s.h", {},
                    std::nullopt},
        IncludeCase{"pageViewUsesBlockView", "features/importing/ui/a.cpp", "features/preparation/ui/p.h", {},
                    std::nullopt},
        IncludeCase{"declaredBlockEdge", "features/transcript/logic/a.cpp", "features/speakers/logic/s.h", {},
                    std::nullopt},
        IncludeCase{"ownFolderBeside", "features/postmeeting/logic/a.cpp", "b.h", {"features/postmeeting/logic/b.h"},
                    std::nullopt},
        IncludeCase{"besideWinsOverSrc", "features/meeting/a.cpp", "ui/v.h", {"features/meeting/ui/v.h"},
                    std::nullopt},
        IncludeCase{"thirdPartyHeader", "features/postmeeting/logic/a.cpp", "pdf_generator.h", {}, std::nullopt},
        IncludeCase{"appIncludesEverything", "app/router/a.cpp", "features/meeting/ui/v.h", {}, std::nullopt},
        IncludeCase{"coreIncludesLowerLayers", "core/services/a.cpp", "native/generated/chat_port.h", {},
                    std::nullopt}),
    [](const ::testing::TestParamInfo<IncludeCase>& param) { return std::string(param.param.name); });

TEST(IncludeRulesTest, ReportsEveryBrokenIncludeOfAFileWithItsLine)
{
    const std::vector<SourceFile> files{
        {"ui/widgets/a.cpp", "#include \"ui/widgets/b.h\"\n#include <QWidget>\n  #  include \"app/x.h\"\n"
                             "#include \"core/y.h\"\n#include \"features/qa/ui/z.h\" // the view\n"},
    };
    EXPECT_THAT(checkIncludes(files, kFeatureGraph),
                ElementsAreArray({Violation{"ui/widgets/a.cpp", 3, "app/x.h", Rule::uiIncludesFeatureOrApp},
                                  Violation{"ui/widgets/a.cpp", 5, "features/qa/ui/z.h", Rule::uiIncludesFeatureOrApp}}));
}

// A tree of a few files, each one's includes on its lines from the first on.
struct TransitiveCase {
    const char* name;
    // Each path comes with its includes, which are written one per line, so the n-th include lands
    // on line n.
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    // Expected in full, including the through chains, in checkIncludes's order: by path, then by
    // line.
    std::vector<Violation> violations;
};

void PrintTo(const TransitiveCase& c, std::ostream* out)
{
    *out << c.name;
}

class TransitiveIncludeTest : public ::testing::TestWithParam<TransitiveCase> {};

// throughTheEmbeddedView passes because postmeeting has an edge to qa, so reaching qa's logic
// through qa's own view is allowed. anIncludeCycleEnds has x.h and y.h include each other and must
// still finish with no violations.
TEST_P(TransitiveIncludeTest, FollowsAPagesIncludesToTheLogicTheyReach)
{
    std::vector<SourceFile> files;
    for (const auto& [path, includes] : GetParam().files) {
        std::string text;
        for (const std::string& include : includes)
            text += "#include \"" + include + "\"\n";
        files.push_back({path, text});
    }
    const std::vector<Violation> violations = checkIncludes(files, kFeatureGraph);
    EXPECT_THAT(violations, ElementsAreArray(GetParam().violations)) << describeAll(violations);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransitiveIncludeTest,
    ::testing::Values(TransitiveCase{"throughTheEmbeddedView",
                                     {{"features/postmeeting/ui/a.cpp", {"features/qa/ui/v.h"}},
                                      {"features/qa/ui/v.h", {"features/qa/logic/c.h"}},
                                      {"features/qa/logic/c.h", {}}},
                                     {}},
                      TransitiveCase{"throughAViewTheEmbeddedViewEmbeds",
                                     {{"features/home/ui/a.cpp", {"core/x.h", "features/library/ui/v.h"}},
                                      {"core/x.h", {}},
                                      {"features/library/ui/v.h", {"features/postmeeting/ui/d.h"}},
                                      {"features/postmeeting/ui/d.h", {"../logic/r.h"}},
                                      {"features/postmeeting/logic/r.h", {}}},
                                     {Violation{"features/home/ui/a.cpp",
                                                2,
                                                "features/library/ui/v.h",
                                                Rule::pageReachesPageLogic,
                                                {"features/library/ui/v.h", "features/postmeeting/ui/d.h",
                                                 "features/postmeeting/logic/r.h"}}}},
                      TransitiveCase{"reportedWhereThePageLeavesItsFolder",
                                     {{"features/home/ui/a.cpp", {"b.h"}},
                                      {"features/home/ui/b.h", {"features/speakers/ui/s.h"}},
                                      {"features/speakers/ui/s.h", {"features/todos/logic/t.h"}},
                                      {"features/todos/logic/t.h", {}}},
                                     {Violation{"features/home/ui/b.h",
                                                1,
                                                "features/speakers/ui/s.h",
                                                Rule::pageReachesPageLogic,
                                                {"features/speakers/ui/s.h", "features/todos/logic/t.h"}},
                                      Violation{"features/speakers/ui/s.h", 1, "features/todos/logic/t.h",
                                                Rule::undeclaredBlockEdge}}},
                      TransitiveCase{"anIncludeCycleEnds",
                                     {{"features/todos/ui/a.cpp", {"core/x.h"}},
                                      {"core/x.h", {"core/y.h"}},
                                      {"core/y.h", {"core/x.h"}}},
                                     {}}),
    [](const ::testing::TestParamInfo<TransitiveCase>& param) { return std::string(param.param.name); });

struct CycleCase {
    const char* name;
    FeatureGraph graph;
    // The exact expected sequence, which starts where the depth-first search closes the cycle and
    // repeats that feature at the end.
    std::optional<std::vector<std::string>> cycle;
};

void PrintTo(const CycleCase& c, std::ostream* out)
{
    *out << c.name;
}

class FeatureCycleTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(FeatureCycleTest, FindsACycleOfTheDeclaredGraph)
{
    // Equal when both are empty, or when both hold the same sequence of features.
    EXPECT_EQ(findCycle(GetParam().graph), GetParam().cycle);
}

// Each graph is given positionally as pages, building blocks and edges. In twoBlocks the search
// starts at "a", goes on to "b", and b's edge back to the still-open "a" yields [a, b, a]. In
// diamond, d is met a second time only after it is done, which is not a cycle. blockBackToAPage
// closes only through the implicit edge from every page to every block.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureCycleTest,
    ::testing::Values(
        CycleCase{"declaredGraph", kFeatureGraph, std::nullopt},
        CycleCase{"diamond",
                  {{}, {"a", "b", "c", "d"},
                   {{"a", "b", EdgeKind::use}, {"a", "c", EdgeKind::use}, {"b", "d", EdgeKind::use},
                    {"c", "d", EdgeKind::use}}},
                  std::nullopt},
        CycleCase{"twoBlocks",
                  {{}, {"a", "b"}, {{"a", "b", EdgeKind::use}, {"b", "a", EdgeKind::view}}},
                  std::vector<std::string>{"a", "b", "a"}},
        CycleCase{"threePages",
                  {{"home", "library", "postmeeting"},
                   {},
                   {{"home", "library", EdgeKind::view},
                    {"library", "postmeeting", EdgeKind::view},
                    {"postmeeting", "home", EdgeKind::view}}},
                  std::vector<std::string>{"home", "library", "postmeeting", "home"}},
        CycleCase{"blockBackToAPage",
                  {{"page"}, {"x"}, {{"x", "page", EdgeKind::use}}},
                  std::vector<std::string>{"page", "x", "page"}}),
    [](const ::testing::TestParamInfo<CycleCase>& param) { return std::string(param.param.name); });

// The names of the directories directly under CF_SOURCE_DIR's features folder; plain files there
// and deeper folders are not listed.
std::set<std::string> featureFolders()
{
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CF_SOURCE_DIR) / "features")) {
        if (entry.is_directory())
            folders.insert(entry.path().filename().string());
    }
    return folders;
}

TEST(SourceTreeTest, TheFeatureGraphDeclaresEveryFeatureFolderOnceAndHasNoCycle)
{
    std::set<std::string> declared = kFeatureGraph.pages;
    for (const std::string& block : kFeatureGraph.buildingBlocks)
        EXPECT_TRUE(declared.insert(block).second) << block << " is declared a page and a building block";
    // Set equality needs a folder for every declared feature and a declaration for every folder.
    EXPECT_EQ(featureFolders(), declared);
    for (const FeatureEdge& edge : kFeatureGraph.edges)
        EXPECT_TRUE(declared.contains(edge.from) && declared.contains(edge.to)) << edge.from << " -> " << edge.to;
    // The check includes the implicit page-to-block edges that findCycle adds.
    EXPECT_EQ(findCycle(kFeatureGraph), std::nullopt);
}

TEST(SourceTreeTest, EveryIncludeFollowsTheLayersAndTheFeatureGraph)
{
    const std::vector<SourceFile> files = readSourceTree(CF_SOURCE_DIR);
    std::set<std::string> layers;
    for (const SourceFile& file : files)
        layers.insert(std::filesystem::path(file.path).begin()->string());
    // A wrong or empty source directory would give no files and so no violations, which is why all
    // six layer folders must be seen first.
    ASSERT_THAT(layers, ::testing::IsSupersetOf({"app", "core", "features", "native", "platform", "ui"}))
        << "the sources were not found under " << CF_SOURCE_DIR;

    const std::vector<Violation> violations = checkIncludes(files, kFeatureGraph);
    EXPECT_TRUE(violations.empty()) << describeAll(violations);
}

} // namespace
} // namespace cf::architecture
