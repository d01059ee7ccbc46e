#pragma once
// The include edges between the game's subsystem folders, read from the
// sources, and the layer each folder sits in: simulation below presentation,
// the flow above both. A file's own folder is the first folder of its path
// under the root; the scene's stepping files count apart, as simulation. An include is resolved as the compiler would: a quoted name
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

// The unit a file below the root counts in: its folder ("hud/x.h" is in
// "hud"), but for the scene's stepping, which counts as simulation beside
// the scene's flow: "scene/stepping".
std::string UnitOf(const std::string& file);
Layer UnitLayer(const std::string& unit);
// The layer of a file or an included name ("scene/gameframedata.h"): its unit's.
Layer HeaderLayer(const std::string& name);
const char* LayerName(Layer layer);

struct FolderEdge {
    std::string from;
    std::string to;
    int files = 0;                    // files of `from` that include or reach `to`
    Layer toLayer = Layer::Unlisted;  // the highest layer of the headers included
    // For an edge to a higher layer: the shortest chain of one file of `from`,
    // the file first and the highest header last (through headers of any
    // layer from simulation to presentation; direct otherwise).
    std::vector<std::string> chain;
};

// Every edge between two different units below root, sorted by name; false
// (and a log line on stderr) when root is no folder. A simulation file's
// edges also take each presentation unit it reaches through the headers it
// includes, however deep, through headers under the include roots too.
// includeRoots are further folders the compiler searches; a name found under
// one counts where it lands below root. An include written through a macro
// that the file does not define as a name is not followed: it goes into
// `refused` ("file:line: ..."), which fails the check.
bool ReadFolderEdges(const std::filesystem::path& root, std::vector<FolderEdge>& edges,
                     const std::vector<std::filesystem::path>& includeRoots = {},
                     std::vector<std::string>* refused = nullptr);

// Some header it includes sits in a higher layer than the source unit.
bool RunsBackUp(const FolderEdge& edge);
bool SimulationToPresentation(const FolderEdge& edge);

// "a/x.cpp -> b/y.h -> c/z.h".
std::string ChainText(const std::vector<std::string>& chain);

// The edges to a higher layer that stay, each with its reason, one a line:
// "vehicle -> render: why". Blank lines and lines from '#' are skipped.
// False (and a log line) for an unreadable file or a malformed line.
bool ReadKnownEdges(const std::filesystem::path& file, std::map<std::string, std::string>& known);

// What is wrong with the edges against the known list: an edge to a higher
// layer not listed (with its chain), a listed edge that is gone or runs to
// no higher layer.
std::vector<std::string> CheckEdges(const std::vector<FolderEdge>& edges,
                                    const std::map<std::string, std::string>& known);

std::string EdgeKey(const std::string& from, const std::string& to);

}  // namespace tavik::folderedges
