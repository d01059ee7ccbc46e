// Prints the include edges between the game's folders and their layers:
//   folderedges <app folder> [--known <file>]
// With a known list, fails on any simulation-to-presentation edge it does not
// name and on any it names that is gone.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "folderedges/folder_edges.h"

using namespace tavik::folderedges;

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--known") == 0)) {
        std::fprintf(stderr, "usage: folderedges <app folder> [--known <file>]\n");
        return 2;
    }
    std::vector<FolderEdge> edges;
    if (!ReadFolderEdges(argv[1], edges)) return 2;
    int backUp = 0;
    int simToPresentation = 0;
    for (const FolderEdge& edge : edges) {
        const bool up = RunsBackUp(edge);
        const bool crossing = SimulationToPresentation(edge);
        backUp += up;
        simToPresentation += crossing;
        std::printf("%-10s -> %-10s %3d file(s)  %s -> %s%s\n", edge.from.c_str(), edge.to.c_str(), edge.files,
                    LayerName(FolderLayer(edge.from)), LayerName(edge.toLayer),
                    crossing ? "  simulation to presentation" : up ? "  back up" : "");
    }
    std::printf("edges: %zu, running back up: %d, simulation to presentation: %d\n", edges.size(), backUp,
                simToPresentation);
    if (argc == 2) return 0;
    std::map<std::string, std::string> known;
    if (!ReadKnownEdges(argv[3], known)) return 2;
    const std::vector<std::string> problems = CheckEdges(edges, known);
    for (const std::string& problem : problems) std::fprintf(stderr, "folderedges: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}
