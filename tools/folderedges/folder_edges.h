#pragma once
// The include edges between the game's subsystem folders, read from the
// sources, and the layer each folder sits in: simulation below presentation,
// the flow above both. A file's own folder is the first folder of its path
// under the root. An include is resolved as the compiler would: a quoted name
// beside the including file first, then against the include roots (the root
// itself, and folders that hold it, such as the one above it), so "../hud/x.h"
// and <hud/x.h> count as "hud/x.h" does.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavik::folderedges {

// In order from the bottom; a folder in no layer sorts last.
enum class Layer { Simulation, Presentation, Flow, Unlisted };

Layer FolderLayer(const std::string& folder);
// The layer of an included name ("scene/gameframedata.h"): its folder's, but
// for the few headers that sit above their layer.
Layer HeaderLayer(const std::string& name);
const char* LayerName(Layer layer);

struct FolderEdge {
    std::string from;
    std::string to;
    int files = 0;                    // files of `from` that include or reach `to`
    Layer toLayer = Layer::Unlisted;  // the highest layer of the headers included
    // From simulation to presentation: the shortest chain of one file of
    // `from`, the file first and the presentation header last.
    std::vector<std::string> chain;
};

// Every edge between two different folders below root, sorted by name; false
// (and a log line on stderr) when root is no folder. A simulation file's
// edges also take each presentation folder it reaches through the headers it
// includes, however deep. includeRoots are further folders the compiler
// searches; a name found under one counts where it lands below root.
bool ReadFolderEdges(const std::filesystem::path& root, std::vector<FolderEdge>& edges,
                     const std::vector<std::filesystem::path>& includeRoots = {});

// Some header it includes sits in a higher layer than the source folder.
bool RunsBackUp(const FolderEdge& edge);
bool SimulationToPresentation(const FolderEdge& edge);

// "a/x.cpp -> b/y.h -> c/z.h".
std::string ChainText(const std::vector<std::string>& chain);

// The simulation-to-presentation edges that stay, each with its reason, one a
// line: "vehicle -> render: why". Blank lines and lines from '#' are skipped.
// False (and a log line) for an unreadable file or a malformed line.
bool ReadKnownEdges(const std::filesystem::path& file, std::map<std::string, std::string>& known);

// What is wrong with the edges against the known list: a simulation-to-
// presentation edge not listed (with its chain), a listed edge that is gone or
// is no such edge.
std::vector<std::string> CheckEdges(const std::vector<FolderEdge>& edges,
                                    const std::map<std::string, std::string>& known);

std::string EdgeKey(const std::string& from, const std::string& to);

}  // namespace tavik::folderedges
