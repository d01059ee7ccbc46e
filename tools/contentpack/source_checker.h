#pragma once
// The checks every writer of the tool makes of its source's names.
#include <set>
#include <string>
#include <vector>

#include "tavik/core/blob/asset_path.h"

namespace tavik::content {

// Checks a source before anything is written, so writing cannot fail.
class SourceChecker {
public:
    explicit SourceChecker(std::string& error) : m_error(error) {}

protected:
    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }
    bool Name(const std::string& name, const std::string& what, bool mayBeEmpty = false) {
        if (name.empty() && !mayBeEmpty) return Fail(what + ": empty");
        if (name.size() > 255) return Fail(what + " longer than 255 bytes: " + name.substr(0, 32) + "...");
        if (name.find('\0') != std::string::npos) return Fail(what + ": contains a zero byte");
        return true;
    }
    // Every name checked, and none twice.
    template <class T, class Get>
    bool Names(const std::vector<T>& items, const std::string& what, Get get) {
        std::set<std::string> seen;
        for (const T& item : items) {
            const std::string& name = get(item);
            if (!Name(name, what)) return false;
            if (!seen.insert(name).second) return Fail(what + " given twice: " + name);
        }
        return true;
    }
    // An asset's name: a relative path without '..' parts (the tool writes
    // the file below its folder) with a four-character extension.
    bool LinkName(const std::string& name, const char* extension, const std::string& what) {
        if (!Name(name, what)) return false;
        if (!IsSafeRelativeName(name.c_str(), u32(name.size())))
            return Fail(what + ": " + name + " is absolute or has a '..' part");
        if (name.size() < 5 || name.compare(name.size() - 4, 4, extension) != 0)
            return Fail(what + ": " + name + " does not end in " + extension);
        return true;
    }

    std::string& m_error;
};

}  // namespace tavik::content
