#pragma once
// The include edges between the game's subsystem folders, read from the
// sources, and the layer each folder sits in: simulation below presentation,
// the flow above both. A file's own folder is the first folder of its path
// under the root; an include names another folder when its first part is one.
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
    int files = 0;                    // files of `from` with at least one such include
    Layer toLayer = Layer::Unlisted;  // the highest layer of the headers included
};

// Every edge between two different folders below root, sorted by name; false
// (and a log line on stderr) when root is no folder.
bool ReadFolderEdges(const std::filesystem::path& root, std::vector<FolderEdge>& edges);

// Some header it includes sits in a higher layer than the source folder.
bool RunsBackUp(const FolderEdge& edge);
bool SimulationToPresentation(const FolderEdge& edge);

// The simulation-to-presentation edges that stay, each with its reason, one a
// line: "vehicle -> render: why". Blank lines and lines from '#' are skipped.
// False (and a log line) for an unreadable file or a malformed line.
bool ReadKnownEdges(const std::filesystem::path& file, std::map<std::string, std::string>& known);

// What is wrong with the edges against the known list: a simulation-to-
// presentation edge not listed, a listed edge that is gone or is no such edge.
std::vector<std::string> CheckEdges(const std::vector<FolderEdge>& edges,
                                    const std::map<std::string, std::string>& known);

std::string EdgeKey(const std::string& from, const std::string& to);

}  // namespace tavik::folderedges
