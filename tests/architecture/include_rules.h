#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace cf::architecture {

// One source file, its path relative to src/ ("features/meeting/logic/x.cpp").
struct SourceFile {
    std::string path;
    std::string text;
};

enum class EdgeKind {
    // The source feature's view may embed the target's view; nothing else.
    view,
    // Any part of the source may use the target, logic as well as view.
    use,
};

struct FeatureEdge {
    std::string from;
    std::string to;
    EdgeKind kind;
};

// Which features exist and which of them may include which. Pages include
// any building block; every other edge between two features is declared.
// A page reaches another page's logic only through a view it embeds along
// its own declared edge: what an embedded view embeds in turn is not the
// page's to reach.
struct FeatureGraph {
    std::set<std::string> pages;
    std::set<std::string> buildingBlocks;
    std::vector<FeatureEdge> edges;
};

enum class Rule {
    lowerLayerIncludesUpper,
    uiIncludesFeatureOrApp,
    featureIncludesApp,
    logicIncludesView,
    pageIncludesPageLogic,
    undeclaredPageEmbed,
    undeclaredBlockEdge,
    undeclaredFeature,
    pageReachesPageLogic,
};

// The rule in words, for the failure message.
const char* describe(Rule rule);

struct Violation {
    std::string file;
    int line = 0;
    std::string include;
    Rule rule;
    // For a rule broken further down the includes: the files from the
    // included one to the one that breaks it.
    std::vector<std::string> through = {};

    bool operator==(const Violation&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Violation& violation);

// Reads every `#include "..."` of the files and returns those that break the
// layer order or the feature graph, in file and line order. Besides each
// include on its own, it follows the includes of a page's files to where
// they lead: an include that leaves the page and, however deep, reaches the
// logic of a page it has no edge to is reported on the page's line. An include
// rooted at a folder of src/ is taken as it stands; any other is taken
// relative to the including file when that file is among `files`, and
// ignored otherwise (third-party and system headers).
std::vector<Violation> checkIncludes(const std::vector<SourceFile>& files, const FeatureGraph& graph);

// A cycle of the graph, its edges and the pages' implicit ones to the
// building blocks, as the features along it with the first one repeated at
// the end; none when the graph has no cycle.
std::optional<std::vector<std::string>> findCycle(const FeatureGraph& graph);

// The C++ sources and headers under `root`, with paths relative to it.
std::vector<SourceFile> readSourceTree(const std::filesystem::path& root);

} // namespace cf::architecture
