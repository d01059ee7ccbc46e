#include "contentpack/shader_pack_writer.h"

namespace tavik::content {

std::vector<u8> ShaderPackBlobs::File() const {
    std::vector<u8> file = reflection;
    file.insert(file.end(), code.begin(), code.end());
    return file;
}

bool BuildShaderPack(const ShaderPackSource&, ShaderPackBlobs&, std::string& error) {
    error = "shader pack writer not built yet";
    return false;
}

bool ParseShaderPackJson(std::string_view, ShaderPackSource&, std::string& error) {
    error = "shader pack JSON not read yet";
    return false;
}

std::vector<ShaderPackSource> SampleShaderPacks() { return {}; }
std::vector<std::vector<u8>> SampleShaderPackFiles() { return {}; }

}  // namespace tavik::content
