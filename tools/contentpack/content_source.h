#pragma once
// What the content tool packs: layers of assets and named packs of files.
//
// A source folder holds
//   content.txt        optional; one statement a line, '#' starts a comment:
//     layer [NAME]       declares a layer, in priority order (first wins); no
//                        NAME declares the unnamed layer, which otherwise
//                        comes last when files need it
//     blobs PATH SIZE... splits the asset file PATH (relative to assets/)
//                        into blobs: SIZE for each blob but the last, which
//                        takes the rest (at most 3 blobs)
//     dep PATH NAME TYPE adds a dependency on the asset NAME with link type
//                        TYPE to PATH; repeat for more, in order
//   assets/            the asset files laid out as the loose files are:
//                      assets/NAME/... for a declared layer NAME, any other
//                      file for the unnamed layer
//   packs/PACK/...     the files of pack PACK
#include <string>
#include <vector>

#include "tavik/core/types.h"

namespace tavik::content {

struct Dependency {
    std::string name;  // the dependency's file name; its hash is stored
    u32 linkType = 0;
};

struct Asset {
    std::string fileName;                // '/' separated, below the layer folder
    std::vector<std::vector<u8>> blobs;  // 1 to 3, stored back to back
    std::vector<Dependency> dependencies;
};

struct Layer {
    std::string name;  // empty: always enabled
    std::vector<Asset> assets;
};

struct PackFile {
    std::string name;  // as on disk, '/' separated; the archive stores it normalised
    std::vector<u8> bytes;
};

struct Pack {
    std::string name;
    std::vector<PackFile> files;
};

struct Content {
    std::vector<Layer> layers;
    std::vector<Pack> packs;
};

// False, with `error` naming the problem, when the folder cannot be read or
// content.txt is wrong.
bool LoadContentFolder(const std::string& folder, Content& out, std::string& error);
// A regular file's bytes; false, with `error` set, for anything else.
bool ReadBytes(const std::string& path, std::vector<u8>& out, std::string& error);

}  // namespace tavik::content
