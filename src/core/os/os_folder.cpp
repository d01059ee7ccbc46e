/*
 * Gathers a folder's entries through ListFolder, sorts them and then calls visit, so no visit
 * happens until the listing is complete.
 */
#include "core/os/os_folder.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavik::os {

bool ListFolderSorted(const char* path, FolderVisitor visit, void* user, s32* error) {
    struct Entry {
        std::string name;
        FolderEntryKind kind;
    };
    std::vector<Entry> entries;
    const bool opened = ListFolder(
        path,
        [](void* out, const char* name, FolderEntryKind kind) {
            static_cast<std::vector<Entry>*>(out)->push_back({name, kind});
        },
        &entries, error);
    if (!opened) return false;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int folded = strcasecmp(a.name.c_str(), b.name.c_str());
        // "README" and "readme" fold equal; the byte comparison puts "README" first instead of
        // leaving their order open.
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    // The name pointer belongs to entries, which end with this call.
    for (const Entry& entry : entries) visit(user, entry.name.c_str(), entry.kind);
    return true;
}

}  // namespace tavik::os
