/*
 * Turns a source folder into the in-memory layers and packs that the content tool works on. The
 * optional content.txt is parsed first into a Description, because its layers must exist before
 * asset files can be assigned to them. Each asset file is then read, cut into blobs and given its
 * dependencies, and statements that matched no file are reported afterwards. Packs are read last
 * and do not depend on the description. Failures travel up as false with a message in `error`.
 */
#include "contentpack/content_source.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tavik/core/blob/archive_format.h"

namespace tavik::content {

namespace fs = std::filesystem;

namespace {

// The parsed content.txt. Both maps are keyed by the path below assets/ as written, including a
// layer's folder.
struct Description {
    std::vector<std::string> layers;  // "" is the unnamed layer
    std::map<std::string, std::vector<u64>> splits;
    std::map<std::string, std::vector<Dependency>> dependencies;
};

// Accepts only text that is a decimal number from end to end: "12" passes, while "12x", "-1" and
// an empty string fail. `out` may already be written when the limit check fails, so use it only
// after true.
bool ParseNumber(const std::string& text, u64 limit, u64& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out <= limit;
}

bool ReadDescription(const fs::path& file, Description& d, std::string& error) {
    std::ifstream in(file);
    // The description is optional, so a file that cannot be opened leaves `d` empty and counts as
    // success.
    if (!in) return true;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Cuts at the first '#', even inside a word, so no name or path in a statement can contain
        // one.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = file.string() + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        if (w[0] == "layer") {
            if (w.size() > 2) return fail("layer takes at most one name");
            std::string name = w.size() == 2 ? w[1] : "";
            if (std::find(d.layers.begin(), d.layers.end(), name) != d.layers.end())
                return fail("layer declared twice");
            if (name.find('/') != std::string::npos) return fail("a layer name is one folder");
            d.layers.push_back(name);
        } else if (w[0] == "blobs") {
            // The word count includes the statement and PATH, and the last blob has no SIZE. With
            // at most 3 blobs, four words are the limit: "blobs a.bin 4 3" gives two sizes and
            // three blobs.
            if (w.size() < 3 || w.size() > 1 + archive::kMaxBlobsPerAsset) return fail("blobs PATH SIZE [SIZE]");
            auto& sizes = d.splits[w[1]];
            // An empty list can only mean a new entry, since the check above guarantees at least
            // one size per statement.
            if (!sizes.empty()) return fail("blobs given twice for " + w[1]);
            for (size_t i = 2; i < w.size(); ++i) {
                u64 size;
                if (!ParseNumber(w[i], 0xFFFFFFFFu, size)) return fail("bad blob size " + w[i]);
                sizes.push_back(size);
            }
        } else if (w[0] == "dep") {
            u64 type;
            // The limit keeps the cast to u32 below lossless.
            if (w.size() != 4 || !ParseNumber(w[3], 0xFFFFFFFFu, type)) return fail("dep PATH NAME TYPE");
            d.dependencies[w[1]].push_back({w[2], static_cast<u32>(type)});
        } else {
            return fail("unknown statement " + w[0]);
        }
    }
    return true;
}

// Regular files below `root`, '/' separated and sorted, so output is the
// same on every machine.
std::vector<std::string> FilesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// Cuts the file in order and gives the last blob whatever remains: 10 bytes with sizes {4, 3}
// become blobs of 4, 3 and 3 bytes. Sizes that use up the whole file leave an empty last blob.
bool SplitBlobs(const std::string& path, std::vector<u8>&& bytes, const std::vector<u64>& sizes, Asset& asset,
                std::string& error) {
    u64 at = 0;
    for (u64 size : sizes) {
        // `at` never passes the end, so the subtraction cannot wrap; comparing `at + size` is not
        // needed.
        if (size > bytes.size() - at) {
            error = path + ": blob sizes exceed the file's " + std::to_string(bytes.size()) + " bytes";
            return false;
        }
        asset.blobs.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
        at += size;
    }
    // Without sizes the whole file is one blob, and its buffer is moved rather than copied.
    if (sizes.empty())
        asset.blobs.push_back(std::move(bytes));
    else
        asset.blobs.emplace_back(bytes.begin() + at, bytes.end());
    return true;
}

}  // namespace

bool ReadBytes(const std::string& path, std::vector<u8>& out, std::string& error) {
    // A FIFO or a device would block or never end.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "cannot read " + path + ": not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool LoadContentFolder(const std::string& folder, Content& out, std::string& error) {
    // Cleared up front, so nothing from an earlier load survives. After a later failure it may
    // hold part of the folder and should not be used.
    out = {};
    const fs::path root(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        error = folder + " is not a folder";
        return false;
    }
    Description d;
    if (!ReadDescription(root / "content.txt", d, error)) return false;

    // The directory calls without an error code throw; the handler below turns that into the usual
    // false and message.
    try {
        for (const std::string& name : d.layers) out.layers.push_back({name, {}});
        std::map<std::string, bool> used;
        const fs::path assets = root / "assets";
        if (fs::is_directory(assets)) {
            for (const std::string& path : FilesBelow(assets)) {
                size_t slash = path.find('/');
                std::string top = slash == std::string::npos ? "" : path.substr(0, slash);
                // With a declared layer "hd", "hd/a.bin" goes to that layer. A file directly in
                // assets/, or in a folder no layer declares, falls through to the unnamed layer.
                auto it = std::find_if(out.layers.begin(), out.layers.end(),
                                       [&](const Layer& l) { return !l.name.empty() && l.name == top; });
                if (it == out.layers.end()) {
                    it = std::find_if(out.layers.begin(), out.layers.end(),
                                      [](const Layer& l) { return l.name.empty(); });
                    // Created on first need and appended, which gives it the lowest priority. The
                    // insertion may move the vector's elements, so `it` is taken from its result
                    // and looked up afresh for each file.
                    if (it == out.layers.end()) it = out.layers.insert(out.layers.end(), Layer{});
                }
                Asset asset;
                // A named layer's folder is dropped, so "hd/a.bin" becomes "a.bin"; the unnamed
                // layer keeps the full path. The lookups below still use the full path.
                asset.fileName = it->name.empty() ? path : path.substr(slash + 1);
                std::vector<u8> bytes;
                if (!ReadBytes(assets / path, bytes, error)) return false;
                auto split = d.splits.find(path);
                if (!SplitBlobs(path, std::move(bytes), split == d.splits.end() ? std::vector<u64>{} : split->second,
                                asset, error))
                    return false;
                if (auto deps = d.dependencies.find(path); deps != d.dependencies.end())
                    asset.dependencies = deps->second;
                used[path] = true;
                it->assets.push_back(std::move(asset));
            }
        }
        // Catches misspelt paths, which would otherwise have no effect without any message.
        for (const auto& [path, sizes] : d.splits)
            if (!used.count(path)) {
                error = "blobs names a file that is not in assets/: " + path;
                return false;
            }
        for (const auto& [path, deps] : d.dependencies)
            if (!used.count(path)) {
                error = "dep names a file that is not in assets/: " + path;
                return false;
            }

        const fs::path packs = root / "packs";
        if (fs::is_directory(packs)) {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(packs))
                if (entry.is_directory()) names.push_back(entry.path().filename().string());
            // Directory iteration has no specified order, so sorting keeps the pack order
            // repeatable.
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                Pack pack{name, {}};
                for (const std::string& path : FilesBelow(packs / name)) {
                    PackFile file{path, {}};
                    if (!ReadBytes(packs / name / path, file.bytes, error)) return false;
                    pack.files.push_back(std::move(file));
                }
                out.packs.push_back(std::move(pack));
            }
        }
    } catch (const fs::filesystem_error& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace tavik::content
