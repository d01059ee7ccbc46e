#include "folderedges/folder_edges.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

namespace tavik::folderedges {

namespace fs = std::filesystem;

namespace {

struct FolderLayerEntry {
    const char* folder;
    Layer layer;
};

// online holds the platform services the simulation reports to; dev the
// developer windows that drive the scene, the net and the records.
constexpr FolderLayerEntry kFolderLayers[] = {
    {"config", Layer::Simulation},   {"vehicle", Layer::Simulation},  {"gameplay", Layer::Simulation},
    {"track", Layer::Simulation},    {"ai", Layer::Simulation},       {"net", Layer::Simulation},
    {"online", Layer::Simulation},   {"render", Layer::Presentation}, {"hud", Layer::Presentation},
    {"menu", Layer::Presentation},   {"camera", Layer::Presentation}, {"audio", Layer::Presentation},
    {"ui", Layer::Presentation},     {"loop", Layer::Flow},           {"scene", Layer::Flow},
    {"tutorial", Layer::Flow},       {"script", Layer::Flow},         {"launcher", Layer::Flow},
    {"dev", Layer::Flow},
};

// Headers whose layer is not their folder's: the record the scene's stepping
// hands to presentation sits beside the scene that fills it.
constexpr const char* kSimulationHeaders[] = {"scene/gameframedata.h"};

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h";
}

// The quoted name of an include line, or "".
std::string IncludedName(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, 1, "#") != 0) return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
    const size_t open = line.find('"', at + 7);
    if (open == std::string::npos) return {};
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

Layer HeaderLayer(const std::string& name) {
    for (const char* header : kSimulationHeaders) {
        if (name == header) return Layer::Simulation;
    }
    return FolderLayer(name.substr(0, name.find('/')));
}

Layer FolderLayer(const std::string& folder) {
    for (const FolderLayerEntry& entry : kFolderLayers) {
        if (folder == entry.folder) return entry.layer;
    }
    return Layer::Unlisted;
}

const char* LayerName(Layer layer) {
    switch (layer) {
        case Layer::Simulation: return "simulation";
        case Layer::Presentation: return "presentation";
        case Layer::Flow: return "flow";
        case Layer::Unlisted: break;
    }
    return "unlisted";
}

std::string EdgeKey(const std::string& from, const std::string& to) { return from + " -> " + to; }

bool ReadFolderEdges(const fs::path& root, std::vector<FolderEdge>& edges) {
    edges.clear();
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        std::fprintf(stderr, "folderedges: %s is no folder\n", root.string().c_str());
        return false;
    }
    std::set<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    }
    std::map<std::pair<std::string, std::string>, FolderEdge> found;
    for (const std::string& from : folders) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / from, error)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            std::ifstream in(entry.path());
            std::map<std::string, Layer> reached;  // folder -> highest layer included from it
            for (std::string line; std::getline(in, line);) {
                const std::string name = IncludedName(line);
                const size_t slash = name.find('/');
                if (slash == std::string::npos) continue;
                const std::string to = name.substr(0, slash);
                if (to == from || !folders.count(to)) continue;
                const Layer layer = HeaderLayer(name);
                auto [it, added] = reached.emplace(to, layer);
                it->second = std::max(it->second, layer);
            }
            for (const auto& [to, layer] : reached) {
                FolderEdge& edge = found[{from, to}];
                edge.from = from;
                edge.to = to;
                edge.toLayer = ++edge.files == 1 ? layer : std::max(edge.toLayer, layer);
            }
        }
    }
    for (auto& [key, edge] : found) edges.push_back(std::move(edge));
    return true;
}

bool RunsBackUp(const FolderEdge& edge) {
    const Layer from = FolderLayer(edge.from);
    return from != Layer::Unlisted && edge.toLayer != Layer::Unlisted && edge.toLayer > from;
}

bool SimulationToPresentation(const FolderEdge& edge) {
    return FolderLayer(edge.from) == Layer::Simulation && edge.toLayer == Layer::Presentation;
}

bool ReadKnownEdges(const fs::path& file, std::map<std::string, std::string>& known) {
    known.clear();
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "folderedges: cannot read %s\n", file.string().c_str());
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        const size_t arrow = text.find(" -> ");
        const size_t colon = text.find(':');
        const std::string reason = colon == std::string::npos ? std::string() : Trim(text.substr(colon + 1));
        if (arrow == std::string::npos || colon < arrow || reason.empty()) {
            std::fprintf(stderr, "folderedges: %s:%d: expected \"from -> to: reason\"\n", file.string().c_str(),
                         number);
            return false;
        }
        known[EdgeKey(Trim(text.substr(0, arrow)), Trim(text.substr(arrow + 4, colon - arrow - 4)))] = reason;
    }
    return true;
}

std::vector<std::string> CheckEdges(const std::vector<FolderEdge>& edges,
                                    const std::map<std::string, std::string>& known) {
    std::vector<std::string> problems;
    std::set<std::string> present;
    for (const FolderEdge& edge : edges) {
        const std::string key = EdgeKey(edge.from, edge.to);
        present.insert(key);
        if (SimulationToPresentation(edge) && !known.count(key)) {
            problems.push_back("new simulation-to-presentation edge " + key);
        }
    }
    for (const auto& [key, reason] : known) {
        if (!present.count(key)) {
            problems.push_back("listed edge " + key + " is gone: drop it from the list");
            continue;
        }
        for (const FolderEdge& edge : edges) {
            if (EdgeKey(edge.from, edge.to) == key && !SimulationToPresentation(edge)) {
                problems.push_back("listed edge " + key + " is not from simulation to presentation");
            }
        }
    }
    return problems;
}

}  // namespace tavik::folderedges
