#pragma once
// Writes content in the two forms the blob loader reads:
//   local:   {root}{data}/{data}.local_manifest, the loose asset files
//            {root}{data}/[{layer}/]{fileName} and the pack folders {root}{pack}/
//   archive: {root}{data}.bin, holding the manifest, every blob and every pack
// Every writer checks the content first (names, counts, sizes) and fails with
// a message instead of writing something the reader would refuse.
#include <string>
#include <vector>

#include "contentpack/content_source.h"

namespace tavik::content {

bool BuildLocalManifest(const Content& content, std::vector<u8>& out, std::string& error);
bool BuildArchive(const Content& content, std::vector<u8>& out, std::string& error);

bool WriteLocal(const Content& content, const std::string& root, const std::string& dataName, std::string& error);
bool WriteArchive(const Content& content, const std::string& root, const std::string& dataName, std::string& error);

// Writes the file aside and renames it into place, creating its folder, so a
// failed run never leaves half a file.
bool WriteFileSafely(const std::string& path, const std::vector<u8>& bytes, std::string& error);

}  // namespace tavik::content
