#pragma once
// Writes ".sfmt" stream-format packs (tavik/gx/stream_format_pack.h): the
// two blobs, with a fake vertex shader per vertex format whose inputs are
// the layout's elements.
#include <string>
#include <vector>

#include "tavik/core/types.h"

namespace tavik::content {

struct InputElement {
    std::string semantic;
    u32 index = 0;
    u32 format = 0;  // DXGI_FORMAT
    u32 slot = 0;
    u32 offset = 0;
    u32 slotClass = 0;  // 0 per vertex, 1 per instance
    u32 stepRate = 0;
};

struct VertexFormatLayout {
    std::string vertexFormat;  // matched by the hash of this name
    std::vector<InputElement> elements;
    bool fakeShader = true;  // false: a zero-length shader (damaged data, for tests)
};

struct StreamFormat {
    std::string name;
    u8 firstStreams = 1, secondStreams = 0;
    std::vector<VertexFormatLayout> layouts;
};

struct StreamFormatPack {
    std::vector<u8> groups;  // blob 0
    std::vector<u8> temp;    // blob 1
    // Both blobs back to back, as a file split by content.txt's "blobs".
    std::vector<u8> File() const;
};

// Formats are stored by ascending name hash. False, with error, for names
// longer than 255 bytes, two formats of one name, more than 32 elements or
// an element format the stand-in does not know.
bool BuildStreamFormatPack(const std::vector<StreamFormat>& formats, StreamFormatPack& out, std::string& error);

// The sample pack "test.sfmt": "null" (no elements), "pos3", "pos3_uv2" and
// the debug-drawing formats "DebugPoint", "DebugLine" and "DebugGlyph", and
// the menu quads' "hologramColoredUV2Stream" and the markup's "rocket".
std::vector<StreamFormat> SampleStreamFormats();

}  // namespace tavik::content
