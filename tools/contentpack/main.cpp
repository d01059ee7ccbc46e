// contentpack --source DIR --out ROOT [--name DATA] [--local] [--archive]
// Packs a source folder (see content_source.h) into the local form, the
// archive form, or both when neither is chosen, laid out below ROOT as the
// game finds them below its root path.
#include <cstdio>
#include <cstring>
#include <string>

#include "contentpack/content_source.h"
#include "contentpack/content_writer.h"

namespace {
int Usage() {
    fprintf(stderr, "usage: contentpack --source DIR --out ROOT [--name DATA] [--local] [--archive]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string source, root, name = "data";
    bool local = false, archive = false, haveRoot = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        bool hasValue = i + 1 < argc;
        if (!strcmp(a, "--source") && hasValue) {
            source = argv[++i];
        } else if (!strcmp(a, "--out") && hasValue) {
            root = argv[++i];
            haveRoot = true;
        } else if (!strcmp(a, "--name") && hasValue) {
            name = argv[++i];
        } else if (!strcmp(a, "--local")) {
            local = true;
        } else if (!strcmp(a, "--archive")) {
            archive = true;
        } else {
            return Usage();
        }
    }
    if (source.empty() || !haveRoot) return Usage();
    if (!local && !archive) local = archive = true;
    if (!root.empty() && root.back() != '/') root += '/';

    tavik::content::Content content;
    std::string error;
    if (!tavik::content::LoadContentFolder(source, content, error) ||
        (local && !tavik::content::WriteLocal(content, root, name, error)) ||
        (archive && !tavik::content::WriteArchive(content, root, name, error))) {
        fprintf(stderr, "contentpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
