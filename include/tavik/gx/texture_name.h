#pragma once
// Names of converted textures: the converter's asset name for a source image
// compressed to DXT5 or kept as raw RGBA8. Built at compile time, so
// texture-name constants need no start-up code and allocate nothing; names
// built at run time become asset names through the interned-name set.
#include "tavik/core/asset_name.h"

namespace tavik {

struct TextureName {
    static constexpr u32 kMaxLength = 255;

    char text[kMaxLength + 1] = {};
    u32 length = 0;
    bool cut = false;  // the name did not fit: such a constant does not compile

    constexpr void Append(const char* part) {
        for (; part && *part; ++part) {
            if (length == kMaxLength) {
                cut = true;
                return;
            }
            text[length++] = *part;
        }
    }
    constexpr u32 Hash() const { return Fnv32a(text); }
    // The asset name pointing at this record's text.
    constexpr AssetName Asset() const { return AssetName(text); }
    // The asset name of an interned copy of the text, which outlives this
    // record. A cut name is reported and names no file.
    operator AssetName() const;
};

namespace internal {
constexpr TextureName JoinTextureName(const char* const (&parts)[5]) {
    TextureName n;
    for (const char* part : parts) n.Append(part);
    return n;
}
}  // namespace internal

// "rgba=" + source + ".rgba&dxt5.tex"
constexpr TextureName GetTextureDxt5(const char* source) {
    return internal::JoinTextureName({"rgba=", source, ".rgba&dxt5.tex", "", ""});
}

// "rgb=" + colour + ".rgb&a=" + alpha + ".r&dxt5.tex"
constexpr TextureName GetTextureDxt5(const char* colour, const char* alpha) {
    return internal::JoinTextureName({"rgb=", colour, ".rgb&a=", alpha, ".r&dxt5.tex"});
}

// "rgba=" + source + ".rgba.tex"
constexpr TextureName GetTextureRaw(const char* source) {
    return internal::JoinTextureName({"rgba=", source, ".rgba.tex", "", ""});
}

}  // namespace tavik
