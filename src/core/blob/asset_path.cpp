#include "tavik/core/blob/asset_path.h"

#include <cstring>

namespace tavik {

namespace {
bool Present(const char* s) { return s && s[0]; }

struct PathWriter {
    char* out;
    u32 length = 0;
    bool fits = true;

    void Put(const char* s) {
        size_t n = strlen(s);
        if (!fits || n >= kMaxAssetPath - length) {
            fits = false;
            return;
        }
        memcpy(out + length, s, n);
        length += static_cast<u32>(n);
    }
};
}  // namespace

const char* FullPath(char (&out)[kMaxAssetPath], const char* root, const char* folder, const char* name,
                     const char* folder2) {
    PathWriter w{out};
    if (Present(root)) w.Put(root);
    if (Present(folder)) {
        w.Put(folder);
        w.Put("/");
    }
    if (Present(folder2)) {
        w.Put(folder2);
        w.Put("/");
    }
    w.Put(name ? name : "");
    if (!w.fits) {
        out[0] = 0;
        return nullptr;
    }
    out[w.length] = 0;
    return out;
}

bool AppendToPath(char (&out)[kMaxAssetPath], const char* suffix) {
    size_t have = strnlen(out, kMaxAssetPath);
    size_t add = strlen(suffix);
    if (have >= kMaxAssetPath || add >= kMaxAssetPath - have) return false;
    memcpy(out + have, suffix, add + 1);
    return true;
}

const char* LocalManifestPath(char (&out)[kMaxAssetPath], const char* root, const char* dataName) {
    if (!FullPath(out, root, dataName, dataName, nullptr) || !AppendToPath(out, ".local_manifest")) {
        out[0] = 0;
        return nullptr;
    }
    return out;
}

const char* ArchivePath(char (&out)[kMaxAssetPath], const char* root, const char* dataName) {
    if (!FullPath(out, root, nullptr, dataName, nullptr) || !AppendToPath(out, ".bin")) {
        out[0] = 0;
        return nullptr;
    }
    return out;
}

bool IsSafeRelativeName(const char* name, u32 length) {
    if (length == 0) return true;
    if (name[0] == '/' || name[0] == '\\') return false;
    u32 partBegin = 0;
    for (u32 i = 0; i <= length; ++i) {
        if (i < length && name[i] != '/' && name[i] != '\\') continue;
        if (i - partBegin == 2 && name[partBegin] == '.' && name[partBegin + 1] == '.') return false;
        partBegin = i + 1;
    }
    return true;
}

bool IsSafeRelativeName(const char* name) { return name && IsSafeRelativeName(name, static_cast<u32>(strlen(name))); }

bool NormalisePackFileName(const char* name, char (&out)[kMaxAssetPath]) {
    out[0] = 0;
    if (!name) return false;
    if (name[0] == '/') ++name;
    u32 i = 0;
    for (; name[i]; ++i) {
        if (i + 1 >= kMaxAssetPath) {
            out[0] = 0;
            return false;
        }
        char c = name[i];
        out[i] = c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[i] = 0;
    return true;
}

}  // namespace tavik
