// contentpack --source DIR --out ROOT [--name DATA] [--local] [--archive]
// contentpack --sample-sfmt FILE
// contentpack --fxp SOURCE.json FILE
// contentpack --model SOURCE.json DIR
// contentpack --tex IMAGE [ALPHA] FILE
// Packs a source folder (see content_source.h) into the local form, the
// archive form, or both when neither is chosen, laid out below ROOT as the
// game finds them below its root path.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contentpack/content_source.h"
#include "contentpack/content_writer.h"
#include "contentpack/model_writer.h"
#include "contentpack/shader_pack_writer.h"
#include "contentpack/stream_format_writer.h"
#include "contentpack/texture_writer.h"

namespace {
int Usage() {
    fprintf(stderr,
            "usage: contentpack --source DIR --out ROOT [--name DATA] [--local] [--archive]\n"
            "       contentpack --sample-sfmt FILE\n"
            "       contentpack --fxp SOURCE.json FILE\n"
            "       contentpack --model SOURCE.json DIR\n"
            "       contentpack --tex IMAGE [ALPHA] FILE\n");
    return 2;
}
}  // namespace

// Written aside and renamed, so a failed run leaves no partial file.
static bool WriteWholeFile(const char* path, const std::vector<unsigned char>& file) {
    std::string error;
    if (tavik::content::WriteFileSafely(path, file, error)) return true;
    fprintf(stderr, "contentpack: could not write %s: %s\n", path, error.c_str());
    return false;
}

// Writes a two-blob pack file and prints the first blob's size, which
// content.txt's "blobs" line needs.
static int WritePackFile(const char* path, const std::vector<unsigned char>& file, std::size_t firstBlob) {
    if (!WriteWholeFile(path, file)) return 1;
    printf("blobs %zu\n", firstBlob);
    return 0;
}

static int Failed(const std::string& error) {
    fprintf(stderr, "contentpack: %s\n", error.c_str());
    return 1;
}

// The sample stream-format pack the sample content carries.
static int WriteSampleStreamFormats(const char* path) {
    tavik::content::StreamFormatPack pack;
    std::string error;
    if (!tavik::content::BuildStreamFormatPack(tavik::content::SampleStreamFormats(), pack, error))
        return Failed(error);
    return WritePackFile(path, pack.File(), pack.groups.size());
}

static bool ReadSource(const char* sourcePath, std::string& text) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!tavik::content::ReadBytes(sourcePath, bytes, error)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// A shader pack from its JSON description.
static int WriteShaderPack(const char* sourcePath, const char* path) {
    std::string json, error;
    if (!ReadSource(sourcePath, json)) return Failed(std::string("cannot read ") + sourcePath);
    tavik::content::ShaderPackSource source;
    tavik::content::ShaderPackBlobs pack;
    if (!tavik::content::ParseShaderPackJson(json, source, error) ||
        !tavik::content::CompileShaderPack(source, TAVIK_SHADER_SOURCE, error) ||
        !tavik::content::BuildShaderPack(source, pack, error))
        return Failed(std::string(sourcePath) + ": " + error);
    return WritePackFile(path, pack.File(), pack.reflection.size());
}

// A model with its geometries and material pack, written into DIR, and the
// lines content.txt needs for them.
static int WriteModel(const char* sourcePath, const std::string& dir) {
    std::string json, lines, error;
    if (!ReadSource(sourcePath, json)) return Failed(std::string("cannot read ") + sourcePath);
    if (!tavik::content::WriteModelFiles(json, dir, lines, error))
        return Failed(std::string(sourcePath) + ": " + error);
    printf("%s", lines.c_str());
    return 0;
}

// A one-blob texture from an image (and an alpha image); BC3 for the names
// of DXT5 textures, else RGBA8.
static int WriteTexture(const char* image, const char* alpha, const char* path) {
    tavik::content::TextureSource source;
    std::string error;
    if (!tavik::content::ReadBytes(image, source.colour, error) ||
        (alpha && !tavik::content::ReadBytes(alpha, source.alpha, error)))
        return Failed(error);
    source.dxt5 = tavik::content::IsDxt5TextureName(path);
    tavik::content::TextureBlobs texture;
    if (!tavik::content::BuildTexture(source, texture, error)) return Failed(std::string(image) + ": " + error);
    return WriteWholeFile(path, texture.File()) ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && !strcmp(argv[1], "--sample-sfmt")) return WriteSampleStreamFormats(argv[2]);
    if (argc == 4 && !strcmp(argv[1], "--fxp")) return WriteShaderPack(argv[2], argv[3]);
    if (argc == 4 && !strcmp(argv[1], "--model")) return WriteModel(argv[2], argv[3]);
    if (argc == 4 && !strcmp(argv[1], "--tex")) return WriteTexture(argv[2], nullptr, argv[3]);
    if (argc == 5 && !strcmp(argv[1], "--tex")) return WriteTexture(argv[2], argv[3], argv[4]);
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
        return Failed(error);
    }
    return 0;
}
