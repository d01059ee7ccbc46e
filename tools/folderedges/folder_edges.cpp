/*
 * Reads the include lines of a source tree, sums them up as edges between folders, and compares
 * the edges that run up to a higher layer with a list of known ones. ReadFolderEdges lists the
 * root's folders, has ReadIncludes build a map from each file to the files it includes, with
 * Resolver turning include names into paths, and merges the includes of each file into one
 * FolderEdge per pair of units. For simulation files ReachedPresentation also follows chains of
 * headers. CheckEdges then takes these edges and the list from ReadKnownEdges and returns the
 * differences. Layers are compared with >, so the order of the Layer enumerators carries meaning.
 */
#include "folderedges/folder_edges.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <fstream>
#include <set>
#include <system_error>

namespace tavik::folderedges {

namespace fs = std::filesystem;

namespace {

// A folder is matched by its whole name. One that is not in the table is Layer::Unlisted, and
// RunsBackUp ignores edges from or to it.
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

// The scene's stepping: the fixed steps and their callbacks, the simulation
// a reprediction rewinds, the record the steps hand to presentation and the
// game record kept from them. They count as simulation, apart from the
// scene's flow.
constexpr const char* kSteppingUnit = "scene/stepping";
// Matched exactly against paths relative to the root. A stepping file that is renamed or added
// without an entry here falls back to the unit "scene" and is judged as flow.
constexpr const char* kSteppingFiles[] = {
    "scene/game_scene_physics.cpp", "scene/game_scene_ticks.cpp", "scene/game_scene_simulation.cpp",
    "scene/simulation.h",           "scene/sim_tick_callbacks.h", "scene/reprediction.h",
    "scene/reprediction.cpp",       "scene/gameframedata.h",      "scene/gameframedata.cpp",
    "scene/game_record.h",          "scene/game_record.cpp",      "scene/game_record_file.cpp",
    "scene/step_presentation_hooks.h",
};

// Decides which files the walk over the root's folders reads. Headers outside the root are read
// whatever their extension.
bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".inl" || ext == ".hpp" || ext == ".cc" || ext == ".hh";
}

struct Include {
    std::string name;
    // A quoted name is looked for beside the including file first; an angle-bracket name goes
    // straight to the include roots.
    bool quoted = false;
};

// The cast is needed because isalnum is undefined for negative char values.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name of an include line, quoted or in angle brackets, into `out`; a
// name written through a macro into `macro`. False for a line that includes
// nothing.
bool IncludedName(const std::string& line, Include& out, std::string& macro) {
    // An empty macro on return tells the caller that the name is in out; when macro is filled, out
    // keeps its old content.
    macro.clear();
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at += 7;
    if (at < line.size() && IsNameChar(line[at])) return false;  // include_next and the like
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return false;
    if (line[at] != '"' && line[at] != '<') {
        size_t stop = at;
        while (stop < line.size() && IsNameChar(line[stop])) ++stop;
        if (stop == at) return false;
        macro = line.substr(at, stop - at);
        return true;
    }
    // The closing mark must match the opening one. What follows it on the line, such as a comment,
    // is ignored.
    out.quoted = line[at] == '"';
    const size_t close = line.find(out.quoted ? '"' : '>', at + 1);
    if (close == std::string::npos) return false;
    out.name = line.substr(at + 1, close - at - 1);
    return true;
}

// "#define NAME "x.h"" or "#define NAME <x.h>": the name and what it includes.
bool DefinedInclude(const std::string& line, std::string& name, Include& out) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 6, "define") != 0) return false;
    at = line.find_first_not_of(" \t", at + 6);
    if (at == std::string::npos) return false;
    // A name with no value, or one followed directly by '(' as in a function-like macro, cannot
    // stand for a header.
    const size_t stop = line.find_first_of(" \t(", at);
    if (stop == std::string::npos || line[stop] == '(') return false;
    name = line.substr(at, stop - at);
    std::string macro;
    // The value is parsed by putting "#include " in front of it, so both forms share one set of
    // rules. A value that is itself a macro name fills macro and is refused, so one macro naming
    // another is not followed.
    return IncludedName("#include " + line.substr(stop), out, macro) && macro.empty();
}

// "hud/map/icon.h" gives "hud". A name without a slash comes back whole, which callers rule out by
// looking it up in the set of folders.
std::string FolderOf(const std::string& name) { return name.substr(0, name.find('/')); }

// Include names to paths, as the compiler searches: a name below the root is
// relative to it; a header under another include root keeps its full path.
class Resolver {
public:
    // The root goes in first, so it wins over the extra include roots when a name exists in both.
    Resolver(const fs::path& root, const std::vector<fs::path>& includeRoots) : m_root(Absolute(root)) {
        m_roots.push_back(m_root);
        for (const fs::path& extra : includeRoots) m_roots.push_back(Absolute(extra));
    }

    // The file that `from` includes, or "" for a name found nowhere (a
    // system header).
    std::string Resolve(const std::string& from, const Include& include) const {
        // Passing an error code selects the overloads that do not throw; a path that cannot be
        // examined counts as absent.
        std::error_code error;
        const fs::path at = IsBelow(from) ? m_root / from : fs::path(from);
        if (include.quoted) {
            const fs::path beside = at.parent_path() / include.name;
            // A name starting with ./ or ../ is taken relative to the including file even when
            // nothing exists there, so the roots are not searched for it.
            const bool relative = include.name.rfind("./", 0) == 0 || include.name.rfind("../", 0) == 0;
            if (relative || fs::exists(beside, error)) return Name(beside);
        }
        for (const fs::path& root : m_roots) {
            const fs::path candidate = root / include.name;
            if (fs::exists(candidate, error)) return Name(candidate);
        }
        // A header not written yet still counts where its name puts it.
        const std::string below = Below(m_root / include.name);
        // A bare name such as <vector> gives "". A name with a slash is kept even if it is a
        // system header: "sys/types.h" comes back as it is, and ReadFolderEdges drops it when the
        // root has no folder "sys".
        return below.find('/') == std::string::npos ? std::string() : below;
    }

    // A name outside the root is a full path.
    static bool IsBelow(const std::string& name) { return !name.empty() && name[0] != '/'; }

    // The reverse of Name: turns a key of the include map back into a path that can be opened.
    fs::path PathOf(const std::string& name) const { return IsBelow(name) ? m_root / name : fs::path(name); }

private:
    static fs::path Absolute(const fs::path& path) {
        std::error_code error;
        // Normalising works on the text alone and folds away "." and ".." parts. Below compares
        // paths part by part, so m_root has to be in this form.
        return fs::absolute(path, error).lexically_normal();
    }

    // Gives a file the same key however it was included: relative to the root when below it,
    // otherwise a full path. The leading slash of a full path is what IsBelow tests.
    std::string Name(const fs::path& path) const {
        const std::string below = Below(path);
        return below.empty() ? Absolute(path).generic_string() : below;
    }

    std::string Below(const fs::path& path) const {
        // With root /src, /src/hud/a.h becomes hud/a.h, while /lib/a.h becomes ../lib/a.h and is
        // refused. "." is the root itself.
        const fs::path relative = path.lexically_normal().lexically_relative(m_root);
        if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return {};
        return relative.generic_string();
    }

    fs::path m_root;
    std::vector<fs::path> m_roots;
};

using IncludeMap = std::map<std::string, std::vector<std::string>>;

// The files a file includes, in order; an include written through a macro the
// file does not define goes into refused.
std::vector<std::string> ReadFileIncludes(const std::string& name, const Resolver& resolver,
                                          std::vector<std::string>& refused) {
    std::vector<std::string> includes;
    // Holds the defines met so far in this file, so a define counts only for include lines below
    // it, and a later define of the same name replaces the earlier.
    std::map<std::string, Include> defined;
    std::ifstream in(resolver.PathOf(name));
    Include include;
    std::string macro;
    int number = 0;
    // Lines are read as text with no preprocessing, so an include inside an inactive #if counts as
    // well. A file that cannot be opened simply yields no includes.
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::string defineName;
        if (DefinedInclude(line, defineName, include)) {
            defined[defineName] = include;
            continue;
        }
        if (!IncludedName(line, include, macro)) continue;
        if (!macro.empty()) {
            const auto found = defined.find(macro);
            if (found == defined.end()) {
                refused.push_back(name + ":" + std::to_string(number) + ": #include " + macro +
                                  ": an include written through a macro is not followed; write the name out");
                continue;
            }
            // The stored quoted flag comes along, so the name is resolved from this file just as
            // if it had been written out here.
            include = found->second;
        }
        const std::string target = resolver.Resolve(name, include);
        if (!target.empty()) includes.push_back(target);
    }
    return includes;
}

// Every source below the root's folders, and every header those reach under
// the include roots, with the files it includes.
IncludeMap ReadIncludes(const fs::path& root, const std::set<std::string>& folders, const Resolver& resolver,
                        std::vector<std::string>& refused) {
    IncludeMap files;
    std::deque<std::string> pending;
    std::error_code error;
    for (const std::string& folder : folders) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder, error)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
            // The same root-relative form that Resolver returns, so walked files and include
            // targets share keys in the map.
            pending.push_back(entry.path().lexically_relative(root).generic_string());
        }
    }
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        // A name can be queued several times before its turn comes, when several files include it.
        // This check has it read once and also ends include cycles.
        if (files.count(name)) continue;
        std::vector<std::string>& includes = files[name] = ReadFileIncludes(name, resolver, refused);
        for (const std::string& target : includes) {
            if (files.count(target)) continue;
            // Headers under the root are read from its folders; a header
            // outside it is read once something includes it.
            std::error_code exists;
            if (!Resolver::IsBelow(target) && fs::is_regular_file(target, exists)) pending.push_back(target);
        }
    }
    return files;
}

// The presentation units a simulation file reaches through any chain of
// headers, each with its shortest chain. A chain ends at the first
// presentation header: what that pulls in is presentation's own.
std::map<std::string, std::vector<std::string>> ReachedPresentation(const std::string& file, const IncludeMap& files) {
    std::map<std::string, std::vector<std::string>> reached;
    // parent doubles as the set of visited files. The start maps to an empty string, which ends
    // the walk back along the chain.
    std::map<std::string, std::string> parent{{file, std::string()}};
    std::deque<std::string> queue{file};
    while (!queue.empty()) {
        const std::string at = queue.front();
        // Taking files from the front makes the search breadth first, so the first header found
        // for a unit lies on a shortest chain.
        queue.pop_front();
        const auto includes = files.find(at);
        if (includes == files.end()) continue;
        for (const std::string& target : includes->second) {
            // emplace fails for a file already seen, which keeps its first parent and stops loops
            // between headers that include each other.
            if (!parent.emplace(target, at).second) continue;
            if (HeaderLayer(target) != Layer::Presentation) {
                queue.push_back(target);
                continue;
            }
            const std::string unit = UnitOf(target);
            if (reached.count(unit)) continue;
            std::vector<std::string> chain;
            // The walk goes from the header back to the file. If a.cpp includes b.h and b.h
            // includes hud/c.h, it collects hud/c.h, b.h, a.cpp and is then reversed.
            for (std::string step = target; !step.empty(); step = parent[step]) chain.push_back(step);
            std::reverse(chain.begin(), chain.end());
            reached.emplace(unit, std::move(chain));
        }
    }
    return reached;
}

// '\r' is stripped as well, so a list with CRLF line ends reads the same.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// The stepping files must be tested before the folder, which would give "scene" for them. A file
// outside the root has the empty unit, which UnitLayer finds unlisted.
std::string UnitOf(const std::string& file) {
    for (const char* stepping : kSteppingFiles) {
        if (file == stepping) return kSteppingUnit;
    }
    return Resolver::IsBelow(file) ? FolderOf(file) : std::string();
}

Layer HeaderLayer(const std::string& name) { return UnitLayer(UnitOf(name)); }

Layer UnitLayer(const std::string& unit) {
    if (unit == kSteppingUnit) return Layer::Simulation;
    for (const FolderLayerEntry& entry : kFolderLayers) {
        if (unit == entry.folder) return entry.layer;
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

// The shared spelling of an edge: ReadKnownEdges and CheckEdges both build their keys here, so
// listed and found edges compare as equal strings.
std::string EdgeKey(const std::string& from, const std::string& to) { return from + " -> " + to; }

std::string ChainText(const std::vector<std::string>& chain) {
    std::string text;
    for (const std::string& step : chain) text += (text.empty() ? "" : " -> ") + step;
    return text;
}

bool ReadFolderEdges(const fs::path& root, std::vector<FolderEdge>& edges, const std::vector<fs::path>& includeRoots,
                     std::vector<std::string>* refused) {
    // Cleared before the root is checked, so a failed call leaves no edges from an earlier one.
    edges.clear();
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        std::fprintf(stderr, "folderedges: %s is no folder\n", root.string().c_str());
        return false;
    }
    std::set<std::string> folders;
    // Only folders directly under the root count; sources lying in the root itself are not walked.
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    }
    const Resolver resolver(root, includeRoots);
    std::vector<std::string> refusals;
    const IncludeMap files = ReadIncludes(root, folders, resolver, refusals);
    // Includes that were not followed do not make the call fail, so a caller that needs complete
    // edges must pass refused and look at it.
    if (refused) *refused = std::move(refusals);
    // Keyed by the pair of units, which merges the files of an edge and returns the edges sorted
    // by from, then to.
    std::map<std::pair<std::string, std::string>, FolderEdge> found;
    for (const auto& [file, includes] : files) {
        // Headers outside the root are in the map only so that chains can pass through them; they
        // start no edge.
        if (!Resolver::IsBelow(file) || !folders.count(FolderOf(file))) continue;
        const std::string from = UnitOf(file);
        struct Direct {
            Layer layer;
            std::string header;  // the first of the highest layer
        };
        std::map<std::string, Direct> direct;  // unit -> what it includes of it
        for (const std::string& name : includes) {
            const std::string to = UnitOf(name);
            // The folder is looked up rather than the unit, because "scene/stepping" is a unit but
            // no folder of the root. Includes between it and "scene" therefore form edges of their
            // own.
            if (to == from || !Resolver::IsBelow(name) || !folders.count(FolderOf(name))) continue;
            const Layer layer = HeaderLayer(name);
            auto [it, added] = direct.emplace(to, Direct{layer, name});
            if (layer > it->second.layer) it->second = {layer, name};
        }
        for (const auto& [to, what] : direct) {
            FolderEdge& edge = found[{from, to}];
            edge.from = from;
            edge.to = to;
            // The first file sets toLayer outright, so the value a fresh edge starts with plays no
            // part; later files can only raise it.
            edge.toLayer = ++edge.files == 1 ? what.layer : std::max(edge.toLayer, what.layer);
            // A chain is kept only for an edge that runs up, and a direct one has two steps: the
            // including file and the header.
            if (edge.chain.empty() && what.layer > UnitLayer(from)) edge.chain = {file, what.header};
        }
        // Chains through other headers are followed only for simulation units; other layers are
        // judged by their direct includes.
        if (UnitLayer(from) != Layer::Simulation) continue;
        for (auto& [to, chain] : ReachedPresentation(file, files)) {
            FolderEdge& edge = found[{from, to}];
            edge.from = from;
            edge.to = to;
            // A file that also includes the unit directly was counted in the loop above, so it is
            // not counted twice.
            if (!direct.count(to)) edge.files++;
            edge.toLayer = Layer::Presentation;
            // Across all files of the edge the shortest chain is kept; on equal length the earlier
            // one stays.
            if (edge.chain.empty() || chain.size() < edge.chain.size()) edge.chain = std::move(chain);
        }
    }
    for (auto& [key, edge] : found) edges.push_back(std::move(edge));
    return true;
}

// An edge within one layer does not run up, and an unlisted end at either side takes the edge out
// of the check.
bool RunsBackUp(const FolderEdge& edge) {
    const Layer from = UnitLayer(edge.from);
    return from != Layer::Unlisted && edge.toLayer != Layer::Unlisted && edge.toLayer > from;
}

bool SimulationToPresentation(const FolderEdge& edge) {
    return UnitLayer(edge.from) == Layer::Simulation && edge.toLayer == Layer::Presentation;
}

// On a bad line it returns false with the entries read so far still in known, so the map is
// complete only after true.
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
        // '#' marks a comment only at the start of a line; further on it is part of the text, so a
        // reason may contain it.
        if (text.empty() || text[0] == '#') continue;
        const size_t arrow = text.find(" -> ");
        const size_t colon = text.find(':');
        const std::string reason = colon == std::string::npos ? std::string() : Trim(text.substr(colon + 1));
        // A line without a colon has an empty reason and fails here. A colon ahead of the arrow
        // must be refused too, or the length computed below would wrap.
        if (arrow == std::string::npos || colon < arrow || reason.empty()) {
            std::fprintf(stderr, "folderedges: %s:%d: expected \"from -> to: reason\"\n", file.string().c_str(),
                         number);
            return false;
        }
        // For "ai -> hud: why" the arrow is at 2 and the colon at 9, so the target is the 3
        // characters from 6, "hud". An edge listed twice keeps the last reason.
        known[EdgeKey(Trim(text.substr(0, arrow)), Trim(text.substr(arrow + 4, colon - arrow - 4)))] = reason;
    }
    return true;
}

// Checks both ways: each edge that runs up must be listed, and each listed edge must still exist
// and still run up. An empty result means the tree and the list agree.
std::vector<std::string> CheckEdges(const std::vector<FolderEdge>& edges,
                                    const std::map<std::string, std::string>& known) {
    std::vector<std::string> problems;
    std::set<std::string> present;
    for (const FolderEdge& edge : edges) {
        const std::string key = EdgeKey(edge.from, edge.to);
        // Recorded before the skip below, since the second loop needs to know about listed edges
        // and those that do not run up.
        present.insert(key);
        if (!RunsBackUp(edge) || known.count(key)) continue;
        const std::string chain = edge.chain.empty() ? std::string() : ": " + ChainText(edge.chain);
        if (SimulationToPresentation(edge))
            problems.push_back("new simulation-to-presentation edge " + key + chain);
        else
            problems.push_back(std::string("new edge from ") + LayerName(UnitLayer(edge.from)) + " up to " +
                               LayerName(edge.toLayer) + " " + key + chain);
    }
    for (const auto& [key, reason] : known) {
        if (!present.count(key)) {
            problems.push_back("listed edge " + key + " is gone: drop it from the list");
            continue;
        }
        // The edge exists but may no longer run up, for instance after its folder moved to another
        // layer in kFolderLayers; the entry is then reported as well.
        for (const FolderEdge& edge : edges) {
            if (EdgeKey(edge.from, edge.to) == key && !RunsBackUp(edge))
                problems.push_back("listed edge " + key + " runs to no higher layer: drop it from the list");
        }
    }
    return problems;
}

}  // namespace tavik::folderedges
