// contentpack --source DIR --out ROOT [--name DATA] [--local] [--archive]
// contentpack --sample-sfmt FILE
// Packs a source folder (see content_source.h) into the local form, the
// archive form, or both when neither is chosen, laid out below ROOT as the
// game finds them below its root path.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contentpack/content_source.h"
#include "contentpack/content_writer.h"
#include "contentpack/stream_format_writer.h"

namespace {
int Usage() {
    fprintf(stderr,
            "usage: contentpack --source DIR --out ROOT [--name DATA] [--local] [--archive]\n"
            "       contentpack --sample-sfmt FILE\n");
    return 2;
}
}  // namespace

// The sample stream-format pack the sample content carries.
static int WriteSampleStreamFormats(const char* path) {
    tavik::content::StreamFormatPack pack;
    std::string error;
    if (!tavik::content::BuildStreamFormatPack(tavik::content::SampleStreamFormats(), pack, error)) {
        fprintf(stderr, "contentpack: %s\n", error.c_str());
        return 1;
    }
    const std::vector<unsigned char> file = pack.File();
    FILE* f = fopen(path, "wb");
    const bool written = f && fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f && fclose(f) != 0) return 1;
    if (!written) return 1;
    printf("blobs %zu\n", pack.groups.size());
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], "--sample-sfmt")) return WriteSampleStreamFormats(argv[2]);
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
