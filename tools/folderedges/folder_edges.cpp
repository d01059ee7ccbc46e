#include "folderedges/folder_edges.h"

#include <algorithm>
#include <cstdio>
#include <deque>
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
// developer windows that drive the scene, the net and the records; records
// the plain records that simulation fills and presentation reads.
constexpr FolderLayerEntry kFolderLayers[] = {
    {"config", Layer::Simulation},   {"vehicle", Layer::Simulation},  {"gameplay", Layer::Simulation},
    {"track", Layer::Simulation},    {"ai", Layer::Simulation},       {"net", Layer::Simulation},
    {"online", Layer::Simulation},   {"render", Layer::Presentation}, {"hud", Layer::Presentation},
    {"menu", Layer::Presentation},   {"camera", Layer::Presentation}, {"audio", Layer::Presentation},
    {"ui", Layer::Presentation},     {"loop", Layer::Flow},           {"scene", Layer::Flow},
    {"tutorial", Layer::Flow},       {"script", Layer::Flow},         {"launcher", Layer::Flow},
    {"dev", Layer::Flow},            {"records", Layer::Simulation},
};

// Headers whose layer is not their folder's: the record the scene's stepping
// hands to presentation sits beside the scene that fills it.
constexpr const char* kSimulationHeaders[] = {"scene/gameframedata.h"};

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h";
}

struct Include {
    std::string name;
    bool quoted = false;
};

// The name of an include line, quoted or in angle brackets; false for a line
// that includes nothing.
bool IncludedName(const std::string& line, Include& out) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, 1, "#") != 0) return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return false;
    out.quoted = line[at] == '"';
    const size_t close = line.find(out.quoted ? '"' : '>', at + 1);
    if (close == std::string::npos) return false;
    out.name = line.substr(at + 1, close - at - 1);
    return true;
}

std::string FolderOf(const std::string& name) { return name.substr(0, name.find('/')); }

// Include names to paths below the root, as the compiler searches.
class Resolver {
public:
    Resolver(const fs::path& root, const std::vector<fs::path>& includeRoots) : m_root(Absolute(root)) {
        m_roots.push_back(m_root);
        for (const fs::path& extra : includeRoots) m_roots.push_back(Absolute(extra));
    }

    // The path below the root that `from` (below the root) includes, or "".
    std::string Resolve(const std::string& from, const Include& include) const {
        std::error_code error;
        if (include.quoted) {
            const fs::path beside = (m_root / from).parent_path() / include.name;
            const std::string below = Below(beside);
            const bool relative = include.name.rfind("./", 0) == 0 || include.name.rfind("../", 0) == 0;
            if (!below.empty() && (relative || fs::exists(beside, error))) return below;
        }
        for (const fs::path& root : m_roots) {
            const fs::path candidate = root / include.name;
            if (!fs::exists(candidate, error)) continue;
            return Below(candidate);
        }
        // A header not written yet still counts where its name puts it.
        return Below(m_root / include.name);
    }

private:
    static fs::path Absolute(const fs::path& path) {
        std::error_code error;
        return fs::absolute(path, error).lexically_normal();
    }

    std::string Below(const fs::path& path) const {
        const fs::path relative = path.lexically_normal().lexically_relative(m_root);
        if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return {};
        return relative.generic_string();
    }

    fs::path m_root;
    std::vector<fs::path> m_roots;
};

// Every source below the root's folders with the paths it includes that land
// below the root, sorted by path.
std::map<std::string, std::vector<std::string>> ReadIncludes(const fs::path& root,
                                                             const std::set<std::string>& folders,
                                                             const Resolver& resolver) {
    std::map<std::string, std::vector<std::string>> files;
    std::error_code error;
    for (const std::string& folder : folders) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder, error)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            const std::string name = entry.path().lexically_relative(root).generic_string();
            std::vector<std::string>& includes = files[name];
            std::ifstream in(entry.path());
            Include include;
            for (std::string line; std::getline(in, line);) {
                if (!IncludedName(line, include)) continue;
                const std::string target = resolver.Resolve(name, include);
                if (!target.empty() && target.find('/') != std::string::npos) includes.push_back(target);
            }
        }
    }
    return files;
}

// The presentation folders a simulation file reaches through any chain of
// headers, each with its shortest chain. A chain ends at the first
// presentation header: what that pulls in is presentation's own.
std::map<std::string, std::vector<std::string>> ReachedPresentation(
    const std::string& file, const std::map<std::string, std::vector<std::string>>& files) {
    std::map<std::string, std::vector<std::string>> reached;
    std::map<std::string, std::string> parent{{file, std::string()}};
    std::deque<std::string> queue{file};
    while (!queue.empty()) {
        const std::string at = queue.front();
        queue.pop_front();
        const auto includes = files.find(at);
        if (includes == files.end()) continue;
        for (const std::string& target : includes->second) {
            if (!parent.emplace(target, at).second) continue;
            if (HeaderLayer(target) != Layer::Presentation) {
                queue.push_back(target);
                continue;
            }
            if (reached.count(FolderOf(target))) continue;
            std::vector<std::string> chain;
            for (std::string step = target; !step.empty(); step = parent[step]) chain.push_back(step);
            std::reverse(chain.begin(), chain.end());
            reached.emplace(FolderOf(target), std::move(chain));
        }
    }
    return reached;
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

std::string ChainText(const std::vector<std::string>& chain) {
    std::string text;
    for (const std::string& step : chain) text += (text.empty() ? "" : " -> ") + step;
    return text;
}

bool ReadFolderEdges(const fs::path& root, std::vector<FolderEdge>& edges,
                     const std::vector<fs::path>& includeRoots) {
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
    const Resolver resolver(root, includeRoots);
    const std::map<std::string, std::vector<std::string>> files = ReadIncludes(root, folders, resolver);
    std::map<std::pair<std::string, std::string>, FolderEdge> found;
    for (const auto& [file, includes] : files) {
        const std::string from = FolderOf(file);
        std::map<std::string, Layer> direct;  // folder -> highest layer included from it
        for (const std::string& name : includes) {
            const std::string to = FolderOf(name);
            if (to == from || !folders.count(to)) continue;
            const Layer layer = HeaderLayer(name);
            auto [it, added] = direct.emplace(to, layer);
            it->second = std::max(it->second, layer);
        }
        for (const auto& [to, layer] : direct) {
            FolderEdge& edge = found[{from, to}];
            edge.from = from;
            edge.to = to;
            edge.toLayer = ++edge.files == 1 ? layer : std::max(edge.toLayer, layer);
        }
        if (FolderLayer(from) != Layer::Simulation) continue;
        for (auto& [to, chain] : ReachedPresentation(file, files)) {
            FolderEdge& edge = found[{from, to}];
            edge.from = from;
            edge.to = to;
            if (!direct.count(to)) edge.files++;
            edge.toLayer = Layer::Presentation;
            if (edge.chain.empty() || chain.size() < edge.chain.size()) edge.chain = std::move(chain);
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
            problems.push_back("new simulation-to-presentation edge " + key +
                               (edge.chain.empty() ? std::string() : ": " + ChainText(edge.chain)));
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
