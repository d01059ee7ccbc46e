/*
 * Serves libRocket's file calls from a map of path to contents. Open appends an entry to m_open
 * and returns its index plus one, leaving 0 for failure; the other calls turn the handle back into
 * that entry. Closed entries are blanked but not reused, so later handles keep their numbers. An
 * open entry points at the map's string, which must stay in the map until Close.
 */
#pragma once
// Files in memory for the libRocket stand-in: tests, fuzz drivers and
// benchmarks load their documents from these. Several may be open at once.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "librocket/rocket_core.h"

namespace tavik::test {

class RocketMemoryFiles final : public Rocket::Core::FileInterface {
public:
    std::map<std::string, std::string> files;

    Rocket::Core::FileHandle Open(const Rocket::Core::String& path) override {
        auto it = files.find(path);
        if (it == files.end()) return 0;
        m_open.push_back({&it->second, 0});
        return m_open.size();
    }
    void Close(Rocket::Core::FileHandle file) override {
        if (file && file <= m_open.size()) m_open[file - 1].text = nullptr;
    }
    std::size_t Read(void* buffer, std::size_t size, Rocket::Core::FileHandle file) override {
        OpenFile* f = Find(file);
        if (!f) return 0;
        // Seek keeps the position within the text, so this is 0 at the end and a read there
        // returns 0.
        const std::size_t n = std::min(size, f->text->size() - f->at);
        std::memcpy(buffer, f->text->data() + f->at, n);
        f->at += n;
        return n;
    }
    bool Seek(Rocket::Core::FileHandle file, long offset, int origin) override {
        OpenFile* f = Find(file);
        if (!f) return false;
        // Origin 0 counts from the start, 1 from the current position, others from the end. In a
        // 10-byte text, 5 past the end is clamped to 10 and still returns true.
        const long base = origin == 0 ? 0 : origin == 1 ? long(f->at) : long(f->text->size());
        f->at = std::size_t(std::clamp(base + offset, 0L, long(f->text->size())));
        return true;
    }
    std::size_t Tell(Rocket::Core::FileHandle file) override {
        OpenFile* f = Find(file);
        return f ? f->at : 0;
    }

private:
    struct OpenFile {
        const std::string* text = nullptr;
        std::size_t at = 0;
    };
    OpenFile* Find(Rocket::Core::FileHandle file) {
        return file && file <= m_open.size() && m_open[file - 1].text ? &m_open[file - 1] : nullptr;
    }
    std::vector<OpenFile> m_open;
};

}  // namespace tavik::test
