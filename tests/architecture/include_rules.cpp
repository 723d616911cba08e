/*
 * Reads each quoted include line by line and resolves it the way a compiler looks it up: beside
 * the includer first, then from src/. Both ends are then placed in a layer, feature and part, and
 * brokenRule judges every include on its own against the layer order and the feature graph. For
 * files inside a page, IncludeReach walks on breadth-first from the included file to any page
 * logic it reaches. The shortest chain to a page that the including page has no edge to is
 * reported. checkIncludes ties these steps together over a path-ordered map, findCycle searches
 * the graph depth-first, and readSourceTree loads the real tree.
 */
#include "architecture/include_rules.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace cf::architecture {

namespace {

namespace fs = std::filesystem;

// A rooted include has to start with one of these folders. Any other include that is not found
// beside its includer is treated as third-party and ignored.
const std::set<std::string> kRoots = {"app", "core", "features", "native", "platform", "ui"};
// Lower layers may include each other. Only an include from one of these layers into kUpperLayers
// breaks lowerLayerIncludesUpper.
const std::set<std::string> kLowerLayers = {"platform", "native", "core"};
const std::set<std::string> kUpperLayers = {"ui", "features", "app"};

// Where a file sits: its top folder under src/ and, inside features/, the
// feature and its part ("logic", "ui").
struct Place {
    // Empty for a path with a single component, such as "b.h".
    std::string layer;
    std::string feature;
    // The feature needs at least three components and the part needs four. So
    // "features/meeting/a.cpp" has feature "meeting" but an empty part, and isPageLogic counts
    // such a file as logic.
    std::string part;
};

// The quoted name of an `#include "..."` line (spaces allowed around the
// '#' and after it), or nothing for any other line.
std::optional<std::string> quotedInclude(std::string_view line)
{
    // Skips spaces and tabs only. The lambda shortens line in place, so each check resumes where
    // the previous one stopped.
    const auto skipSpaces = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipSpaces();
    if (!line.starts_with('#'))
        return std::nullopt;
    line.remove_prefix(1);
    skipSpaces();
    if (!line.starts_with("include"))
        return std::nullopt;
    // Drops the seven letters of "include". What follows must still be optional spaces and an
    // opening quote, so a directive such as include_next gives nothing.
    line.remove_prefix(7);
    skipSpaces();
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);
    // The name ends at the first closing quote, so a trailing comment is ignored. An unclosed
    // quote, or an empty name "", gives nothing.
    const std::size_t end = line.find('"');
    if (end == std::string_view::npos || end == 0)
        return std::nullopt;
    return std::string(line.substr(0, end));
}

// Splits the path into its components: "features/meeting/logic/x.cpp" gives layer "features",
// feature "meeting" and part "logic", while "ui/widgets/a.cpp" gives only layer "ui".
Place placeOf(const std::string& path)
{
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(path))
        parts.push_back(part.generic_string());
    Place place;
    if (parts.size() > 1)
        place.layer = parts[0];
    if (place.layer == "features" && parts.size() > 2) {
        place.feature = parts[1];
        if (parts.size() > 3)
            place.part = parts[2];
    }
    return place;
}

bool isView(const Place& place)
{
    // A file sitting directly in a feature folder has an empty part and is not a view.
    return place.layer == "ui" || (place.layer == "features" && place.part == "ui");
}

// As the compiler looks up a quoted include: beside the including file
// first, then from src/.
std::optional<std::string> resolve(const std::string& includer, const std::string& include,
                                   const std::unordered_set<std::string>& known)
{
    // For example, "../logic/r.h" from "features/postmeeting/ui/d.h" normalises to
    // "features/postmeeting/logic/r.h". That path is taken only if it is among the given files.
    const std::string beside = (fs::path(includer).parent_path() / include).lexically_normal().generic_string();
    if (known.contains(beside))
        return beside;
    // A rooted include is accepted without being among the files, so a target outside the checked
    // set still gets a Place and is judged. Only its first component is compared with kRoots.
    const fs::path rooted = fs::path(include).lexically_normal();
    if (rooted.begin() != rooted.end() && kRoots.contains(rooted.begin()->generic_string()))
        return rooted.generic_string();
    return std::nullopt;
}

const FeatureEdge* edgeOf(const FeatureGraph& graph, const std::string& from, const std::string& to)
{
    // The first edge from `from` to `to`. Direction matters: an edge home to library grants
    // nothing from library to home.
    const auto it = std::find_if(graph.edges.begin(), graph.edges.end(),
                                 [&](const FeatureEdge& edge) { return edge.from == from && edge.to == to; });
    return it == graph.edges.end() ? nullptr : &*it;
}

bool isDeclared(const FeatureGraph& graph, const std::string& feature)
{
    return graph.pages.contains(feature) || graph.buildingBlocks.contains(feature);
}

// The rule an include from `from` to `to` breaks, if any.
std::optional<Rule> brokenRule(const Place& from, const Place& to, const FeatureGraph& graph)
{
    if (kLowerLayers.contains(from.layer) && kUpperLayers.contains(to.layer))
        return Rule::lowerLayerIncludesUpper;
    if (from.layer == "ui" && (to.layer == "features" || to.layer == "app"))
        return Rule::uiIncludesFeatureOrApp;
    if (from.layer == "features" && to.layer == "app")
        return Rule::featureIncludesApp;
    // This applies inside one feature too, so a feature's logic including its own ui/ still breaks
    // the rule.
    if (from.layer == "features" && from.part == "logic" && isView(to))
        return Rule::logicIncludesView;
    // Beyond this point both ends lie in features, and in different features; every other pair of
    // layers, and every same-feature include, passes.
    if (from.layer != "features" || to.layer != "features" || from.feature == to.feature)
        return std::nullopt;

    if (!isDeclared(graph, from.feature) || !isDeclared(graph, to.feature))
        return Rule::undeclaredFeature;
    const bool fromPage = graph.pages.contains(from.feature);
    const bool toPage = graph.pages.contains(to.feature);
    // A page may include any building block, from any part to any part.
    if (fromPage && !toPage)
        return std::nullopt;
    if (const FeatureEdge* edge = edgeOf(graph, from.feature, to.feature)) {
        // A use edge allows any parts. A view edge allows only ui to ui, so onboarding's ui
        // including auth's logic falls through to pageIncludesPageLogic.
        if (edge->kind == EdgeKind::use || (from.part == "ui" && to.part == "ui"))
            return std::nullopt;
    }
    if (fromPage && toPage)
        return to.part == "ui" ? Rule::undeclaredPageEmbed : Rule::pageIncludesPageLogic;
    // By now the including feature is always a building block with no edge that allows this
    // include, whether its target is a page or another block.
    return Rule::undeclaredBlockEdge;
}

struct Include {
    // 1-based line number within the file's text.
    int line = 0;
    // The name as written between the quotes, which is what a Violation reports.
    std::string text;
    // The file it names, when it is one of ours.
    std::optional<std::string> target;
};

// Every line is read, so an include inside an #if block or a block comment counts like any other.
std::vector<Include> includesOf(const std::string& path, const std::string& text,
                                const std::unordered_set<std::string>& known)
{
    std::vector<Include> found;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (std::optional<std::string> quoted = quotedInclude(line))
            found.push_back(Include{number, *quoted, resolve(path, *quoted, known)});
    }
    return found;
}

bool isPageLogic(const Place& place, const FeatureGraph& graph)
{
    // Any part other than ui counts as logic, the empty part included.
    return place.layer == "features" && place.part != "ui" && graph.pages.contains(place.feature);
}

// Where the includes of a file lead: for every page whose logic they reach,
// the shortest chain of files from the file to that logic. The walk ends at
// a page's logic, whose own includes are checked where they are written.
class IncludeReach {
public:
    // Holds references to the include map and the graph, so it must not outlive them.
    // checkIncludes builds it only after the map is complete.
    IncludeReach(const std::map<std::string, std::vector<Include>>& includes, const FeatureGraph& graph)
        : m_includes(includes)
        , m_graph(graph)
    {
    }

    // The chain to the logic of a page other than `page` that it has no edge
    // to, the shortest first; none when every page logic reached is allowed.
    std::optional<std::vector<std::string>> unallowedLogic(const std::string& page, const std::string& file) const
    {
        // Ties go to the feature that comes first by name, because reachedLogic's map is ordered
        // and only a strictly shorter chain replaces the current pick.
        const std::vector<std::string>* shortest = nullptr;
        for (const auto& [feature, chain] : reachedLogic(file)) {
            // Any edge from the page, whether view or use, allows that page's logic to be reached.
            if (feature == page || edgeOf(m_graph, page, feature))
                continue;
            if (!shortest || chain.size() < shortest->size())
                shortest = &chain;
        }
        if (!shortest)
            return std::nullopt;
        return *shortest;
    }

private:
    // The walk is breadth-first from `file`, so the first chain found to each page's logic is a
    // shortest one. Results are cached per start file in m_reached, and std::map nodes keep the
    // returned reference valid.
    const std::map<std::string, std::vector<std::string>>& reachedLogic(const std::string& file) const
    {
        if (const auto cached = m_reached.find(file); cached != m_reached.end())
            return cached->second;

        std::map<std::string, std::vector<std::string>> reached;
        // Maps each visited file to the file whose include led to it. The start's empty entry ends
        // the chain walk below, and emplace refuses a file already seen, which keeps include
        // cycles finite.
        std::map<std::string, std::string> cameFrom{{file, std::string()}};
        std::vector<std::string> queue{file};
        for (std::size_t next = 0; next < queue.size(); ++next) {
            // Copied rather than referenced, because push_back below may reallocate queue while
            // current is still in use.
            const std::string current = queue[next];
            const Place place = placeOf(current);
            // A page's logic is a leaf, since its own includes are checked where they are written.
            // Only the first arrival per feature is kept.
            if (isPageLogic(place, m_graph)) {
                if (!reached.contains(place.feature)) {
                    std::vector<std::string> chain;
                    // Follows cameFrom back to the start, then reverses, so the chain runs from
                    // `file` to the logic, e.g. [v.h, d.h, r.h].
                    for (std::string step = current; !step.empty(); step = cameFrom[step])
                        chain.push_back(step);
                    std::reverse(chain.begin(), chain.end());
                    reached.emplace(place.feature, std::move(chain));
                }
                continue;
            }
            const auto own = m_includes.find(current);
            // A file outside the given set has no known includes, so the path ends there.
            if (own == m_includes.end())
                continue;
            for (const Include& include : own->second) {
                // Unresolved includes, such as third-party headers, are skipped.
                if (include.target && cameFrom.emplace(*include.target, current).second)
                    queue.push_back(*include.target);
            }
        }
        return m_reached.emplace(file, std::move(reached)).first->second;
    }

    const std::map<std::string, std::vector<Include>>& m_includes;
    const FeatureGraph& m_graph;
    // Mutable so that the const query can fill the cache.
    mutable std::map<std::string, std::map<std::string, std::vector<std::string>>> m_reached;
};

} // namespace

const char* describe(Rule rule)
{
    switch (rule) {
    case Rule::lowerLayerIncludesUpper:
        return "platform, native and core include nothing of ui, features or app";
    case Rule::uiIncludesFeatureOrApp:
        return "ui includes nothing of features or app";
    case Rule::featureIncludesApp:
        return "features include nothing of app";
    case Rule::logicIncludesView:
        return "a feature's logic includes no view (ui/)";
    case Rule::pageIncludesPageLogic:
        return "page features include none of each other's logic";
    case Rule::undeclaredPageEmbed:
        return "a page embeds another page's view only along a declared edge of the feature graph";
    case Rule::undeclaredBlockEdge:
        return "a building block includes another feature only along a declared edge of the feature graph";
    case Rule::undeclaredFeature:
        return "every feature that includes or is included is declared in the feature graph";
    case Rule::pageReachesPageLogic:
        return "a page reaches another page's logic only through a view it embeds along its own edge";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::ostream& operator<<(std::ostream& out, const Violation& violation)
{
    // Paths are stored relative to src/, and the prefix makes them match the tree. Each through
    // step follows on its own indented line.
    out << "src/" << violation.file << ':' << violation.line << ": #include \"" << violation.include
        << "\": " << describe(violation.rule);
    for (const std::string& step : violation.through)
        out << "\n    -> src/" << step;
    return out;
}

std::vector<Violation> checkIncludes(const std::vector<SourceFile>& files, const FeatureGraph& graph)
{
    // Collected before any include is read, so resolve can find a beside file whatever the files'
    // order.
    std::unordered_set<std::string> known;
    for (const SourceFile& file : files)
        known.insert(fs::path(file.path).lexically_normal().generic_string());

    // Keyed by normalised path, so violations come out in path order, then line order. Two files
    // with the same normalised path keep only the later one's includes.
    std::map<std::string, std::vector<Include>> includes;
    for (const SourceFile& file : files) {
        const std::string path = fs::path(file.path).lexically_normal().generic_string();
        includes[path] = includesOf(path, file.text, known);
    }
    // Caches per included file, so a header included by many page files is walked once.
    const IncludeReach reach(includes, graph);

    std::vector<Violation> violations;
    for (const auto& [path, fileIncludes] : includes) {
        const Place from = placeOf(path);
        const bool inPage = from.layer == "features" && graph.pages.contains(from.feature);
        for (const Include& include : fileIncludes) {
            if (!include.target)
                continue;
            const Place to = placeOf(*include.target);
            // An include that breaks a direct rule is reported once and is not walked further.
            if (const std::optional<Rule> rule = brokenRule(from, to, graph)) {
                violations.push_back(Violation{path, include.line, include.text, *rule});
                continue;
            }
            // Only a page's files are walked, and only for includes that leave the page's own
            // feature. Includes of core or ui are walked too, since they can lead on to page
            // logic.
            if (!inPage || (to.layer == "features" && to.feature == from.feature))
                continue;
            // The walk starts at the included file, so the chain begins there, while the violation
            // sits on this page file's line.
            if (std::optional<std::vector<std::string>> chain = reach.unallowedLogic(from.feature, *include.target))
                violations.push_back(
                    Violation{path, include.line, include.text, Rule::pageReachesPageLogic, std::move(*chain)});
        }
    }
    return violations;
}

std::optional<std::vector<std::string>> findCycle(const FeatureGraph& graph)
{
    std::map<std::string, std::vector<std::string>> next;
    for (const FeatureEdge& edge : graph.edges)
        next[edge.from].push_back(edge.to);
    // Adds an implicit edge from every page to every block, so a block that leads back to a page
    // closes a cycle.
    for (const std::string& page : graph.pages) {
        for (const std::string& block : graph.buildingBlocks)
            next[page].push_back(block);
    }

    // A feature with no mark is unvisited. A target already done is skipped, which keeps a diamond
    // from counting as a cycle.
    enum class Mark { open, done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::function<std::optional<std::vector<std::string>>(const std::string&)> visit =
        [&](const std::string& feature) -> std::optional<std::vector<std::string>> {
        marks[feature] = Mark::open;
        path.push_back(feature);
        // next[feature] may insert an empty list, but std::map keeps the list being iterated valid
        // while recursive visits insert others.
        for (const std::string& target : next[feature]) {
            const auto mark = marks.find(target);
            if (mark != marks.end() && mark->second == Mark::open) {
                // The cycle is the path from the target's first appearance, plus the target again:
                // path [a, b] with an edge b to a gives [a, b, a].
                std::vector<std::string> cycle(std::find(path.begin(), path.end(), target), path.end());
                cycle.push_back(target);
                return cycle;
            }
            if (mark == marks.end()) {
                if (auto cycle = visit(target))
                    return cycle;
            }
        }
        path.pop_back();
        marks[feature] = Mark::done;
        return std::nullopt;
    };

    // Edge endpoints are added so that an undeclared feature on an edge is searched as well. Set
    // order makes the reported cycle deterministic.
    std::set<std::string> features(graph.pages.begin(), graph.pages.end());
    features.insert(graph.buildingBlocks.begin(), graph.buildingBlocks.end());
    for (const FeatureEdge& edge : graph.edges) {
        features.insert(edge.from);
        features.insert(edge.to);
    }
    for (const std::string& feature : features) {
        if (!marks.contains(feature)) {
            if (auto cycle = visit(feature))
                return cycle;
        }
    }
    return std::nullopt;
}

std::vector<SourceFile> readSourceTree(const fs::path& root)
{
    // Extensions are compared exactly, so ".H" or ".cxx" files are skipped.
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc"};
    std::vector<SourceFile> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || !kExtensions.contains(entry.path().extension().string()))
            continue;
        // Binary mode keeps the bytes unchanged, so a '\r' stays on each line. quotedInclude stops
        // at the closing quote, so the '\r' does not reach the include name.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Relative to root and with '/' separators, the form that placeOf and resolve split and
        // compare.
        files.push_back(SourceFile{fs::relative(entry.path(), root).generic_string(), text.str()});
    }
    // Sorted by path, so the result does not depend on the directory iteration order.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

} // namespace cf::architecture
