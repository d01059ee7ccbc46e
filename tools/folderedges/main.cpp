// Prints the include edges between the game's folders and their layers:
//   folderedges <app folder> [--include <folder>]... [--known <file>]
// --include names a further folder the compiler searches for includes. With a
// known list, fails on any edge to a higher layer it does not name (from
// simulation to presentation direct or through headers), and on any it names
// that is gone; and always on an include written through a macro it cannot
// follow.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "folderedges/folder_edges.h"

using namespace tavik::folderedges;

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> includeRoots;
    const char* knownFile = nullptr;
    bool usage = argc < 2;
    for (int i = 2; i < argc && !usage; i += 2) {
        if (i + 1 >= argc) {
            usage = true;
        } else if (std::strcmp(argv[i], "--include") == 0) {
            includeRoots.emplace_back(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--known") == 0 && !knownFile) {
            knownFile = argv[i + 1];
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: folderedges <app folder> [--include <folder>]... [--known <file>]\n");
        return 2;
    }
    std::vector<FolderEdge> edges;
    std::vector<std::string> refused;
    if (!ReadFolderEdges(argv[1], edges, includeRoots, &refused)) return 2;
    int backUp = 0;
    int simToPresentation = 0;
    for (const FolderEdge& edge : edges) {
        const bool up = RunsBackUp(edge);
        const bool crossing = SimulationToPresentation(edge);
        backUp += up;
        simToPresentation += crossing;
        std::printf("%-10s -> %-10s %3d file(s)  %s -> %s%s\n", edge.from.c_str(), edge.to.c_str(), edge.files,
                    LayerName(UnitLayer(edge.from)), LayerName(edge.toLayer),
                    crossing ? "  simulation to presentation" : up ? "  back up" : "");
        if (up) std::printf("    %s\n", ChainText(edge.chain).c_str());
    }
    std::printf("edges: %zu, running back up: %d, simulation to presentation: %d\n", edges.size(), backUp,
                simToPresentation);
    for (const std::string& refusal : refused) std::fprintf(stderr, "folderedges: %s\n", refusal.c_str());
    if (!knownFile) return refused.empty() ? 0 : 1;
    std::map<std::string, std::string> known;
    if (!ReadKnownEdges(knownFile, known)) return 2;
    std::vector<std::string> problems = CheckEdges(edges, known);
    problems.insert(problems.begin(), refused.begin(), refused.end());
    for (const std::string& problem : problems) std::fprintf(stderr, "folderedges: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}
