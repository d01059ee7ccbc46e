/*
 * Turns a list of stream formats into the two blobs of a pack, after checking the whole list. The
 * second blob, temp, is laid out first: tables of vertex formats, input elements, shader bytecode,
 * and the strings with the list of places that need their addresses. The first blob, groups, then
 * gets the name hashes and one record per format, each holding a position in temp. Both passes
 * walk the formats in the same hash order, which ties a record to its table. The sample list at
 * the end is input for the same builder.
 */
#include "contentpack/stream_format_writer.h"

#include <set>

#include "contentpack/blob_image.h"
#include "d3d11/d3d11_bytecode.h"
#include "d3d11/dxgi_format.h"
#include "tavik/gx/stream_format_pack.h"

namespace tavik::content {

namespace {

bool FailStreamFormat(std::string& error, const std::string& why) {
    error = why;
    return false;
}

// The component type a shader input needs to match a format. Normalised formats reach the shader
// as floats, so R8G8B8A8_UNORM, whose name has neither _UINT nor _SINT, ends at the last return,
// while R32_UINT gives UInt.
d3d11shim::ComponentType ComponentOf(const d3d11shim::FormatInfo& f) {
    const std::string name = f.name;
    if (f.flags & d3d11shim::kFloat) return d3d11shim::ComponentType::Float;
    if (name.find("_UINT") != std::string::npos) return d3d11shim::ComponentType::UInt;
    if (name.find("_SINT") != std::string::npos) return d3d11shim::ComponentType::SInt;
    return d3d11shim::ComponentType::Float;
}

}  // namespace

// Nothing marks the border between the blobs, so a reader needs their sizes from elsewhere.
std::vector<u8> StreamFormatPack::File() const {
    std::vector<u8> file = groups;
    file.insert(file.end(), temp.begin(), temp.end());
    return file;
}

// All checks on the source come before any layout work, and out is assigned only at the very end,
// so a failed call leaves it as it was.
bool BuildStreamFormatPack(const std::vector<StreamFormat>& formats, StreamFormatPack& out, std::string& error) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const StreamFormat& f : formats) {
        if (f.name.empty() || f.name.size() > 255)
            return FailStreamFormat(error, "stream format name empty or too long");
        if (!seen.insert(f.name).second) return FailStreamFormat(error, "stream format listed twice: " + f.name);
        // The record keeps this count in a u16.
        if (f.layouts.size() > 0xFFFF) return FailStreamFormat(error, f.name + ": too many vertex formats");
        for (const VertexFormatLayout& l : f.layouts) {
            if (l.vertexFormat.empty() || l.vertexFormat.size() > 255)
                return FailStreamFormat(error, f.name + ": vertex format name");
            if (l.elements.size() > gx::sfmt::kMaxElements)
                return FailStreamFormat(error, f.name + ": more than 32 elements");
            // The lookup has to succeed here, because the element loop below dereferences its
            // result without a test.
            for (const InputElement& e : l.elements)
                if (e.semantic.empty() || e.semantic.size() > 255 || !d3d11shim::FindFormat(DXGI_FORMAT(e.format)))
                    return FailStreamFormat(error, f.name + ": element " + e.semantic);
        }
        names.push_back(f.name);
    }
    // order[slot] is the index in formats of the format stored at slot. Both blobs must use it, or
    // a record would point at another format's table.
    const std::vector<u32> order = HashOrder(names);
    const u32 count = u32(formats.size());

    // Blob 1 first: the formats' records point into it.
    BlobImage temp;
    // The first word later receives the position of the patch data, which is known only after all
    // layouts are written.
    temp.Reserve(8);
    std::vector<std::string> strings;
    std::vector<std::pair<u64, u32>> patches;  // element position, string index
    // Equal semantics share one string: POSITION, TEXCOORD, POSITION give indices 0, 1, 0. The
    // search is linear.
    auto stringIndex = [&](const std::string& s) {
        for (u32 i = 0; i < strings.size(); ++i)
            if (strings[i] == s) return i;
        strings.push_back(s);
        return u32(strings.size() - 1);
    };
    std::vector<u64> layoutTables(count);
    for (u32 slot = 0; slot < count; ++slot) {
        const StreamFormat& f = formats[order[slot]];
        temp.Align(4);
        // One u32 per vertex format, each the position of a pair. Positions are kept rather than
        // pointers because the image's bytes can move as it grows.
        layoutTables[slot] = temp.Reserve(4 * f.layouts.size());
        for (u32 k = 0; k < f.layouts.size(); ++k) {
            const VertexFormatLayout& l = f.layouts[k];
            temp.Align(8);
            // The pair holds the positions of the descriptor and the shader, and is filled in at
            // the end of the loop body when both exist. Its 8 bytes also keep the count that
            // follows on a multiple of 8, so nothing may be reserved between them.
            const u64 pair = temp.Reserve(8);
            temp.Put32(layoutTables[slot] + 4 * k, u32(pair));
            // The count at 0 mod 8, so the elements sit at 4 mod 8.
            const u64 descriptor = temp.Reserve(4 + u64(l.elements.size()) * gx::sfmt::kInputElementSize);
            temp.Put32(descriptor, u32(l.elements.size()));
            d3d11shim::Bytecode vs;
            vs.type = d3d11shim::ShaderType::Vertex;
            for (u32 e = 0; e < l.elements.size(); ++e) {
                const InputElement& in = l.elements[e];
                const u64 at = descriptor + 4 + u64(e) * gx::sfmt::kInputElementSize;
                // The fields follow the 64-bit layout of D3D11_INPUT_ELEMENT_DESC: an 8-byte name
                // pointer, then six u32 values, 32 bytes in all.
                temp.Put64(at, 0);  // the semantic name's address, patched at load
                temp.Put32(at + 8, in.index);
                temp.Put32(at + 12, in.format);
                temp.Put32(at + 16, in.slot);
                temp.Put32(at + 20, in.offset);
                temp.Put32(at + 24, in.slotClass);
                temp.Put32(at + 28, in.stepRate);
                // Remembers where the pointer sits and which string it needs; the loop after the
                // layouts writes these out as patch items.
                patches.push_back({at, stringIndex(in.semantic)});
                const d3d11shim::FormatInfo* info = d3d11shim::FindFormat(DXGI_FORMAT(in.format));
                // The shader declares the same semantics and indices as the layout, since Direct3D
                // checks an input layout against a vertex shader's input signature. A format
                // without channels counts as one.
                vs.inputs.push_back({in.semantic, in.index, ComponentOf(*info), info->channels ? info->channels : 1});
            }
            const std::vector<unsigned char> code =
                l.fakeShader ? d3d11shim::WriteBytecode(vs) : std::vector<unsigned char>();
            // Empty code is an error only when a shader was asked for; otherwise a zero size is
            // written with no bytes after it.
            if (l.fakeShader && code.empty()) return FailStreamFormat(error, f.name + ": fake vertex shader");
            temp.Align(4);
            const u64 shader = temp.Reserve(4 + code.size());
            temp.Put32(shader, u32(code.size()));
            if (!code.empty()) std::memcpy(temp.bytes.data() + shader + 4, code.data(), code.size());
            temp.Put32(pair, u32(descriptor));
            temp.Put32(pair + 4, u32(shader));
        }
    }
    // The patch items right after the string references; the strings last.
    temp.Align(4);
    // A count, then 8 bytes per string. With two strings this takes 20 bytes, so the patch items
    // start at patchData + 20, and no Align may come between if a reader is to find them from the
    // count.
    const u64 patchData = temp.Reserve(4 + 8 * u64(strings.size()));
    temp.Put32(0, u32(patchData));
    temp.Put32(patchData, u32(strings.size()));
    const u64 items = temp.Reserve(4 + 8 * u64(patches.size()));
    temp.Put32(items, u32(patches.size()));
    for (u32 i = 0; i < patches.size(); ++i) {
        // An item is the element's position in temp, then its string's index.
        temp.Put32(items + 4 + 8 * u64(i), u32(patches[i].first));
        temp.Put32(items + 8 + 8 * u64(i), patches[i].second);
    }
    for (u32 i = 0; i < strings.size(); ++i) temp.PutStringOffset(patchData + 4 + 8 * u64(i), strings[i]);

    BlobImage groups;
    // Word 0 leads to the hashes, word 1 is the count, then comes one record offset per format.
    // Three formats take 20 bytes, with record offsets at 8, 12 and 16.
    groups.Reserve(8 + 4 * u64(count));
    groups.Put32(4, count);
    const u64 hashes = groups.Reserve(4 * u64(count));
    groups.PutRelative(0, hashes);
    for (u32 slot = 0; slot < count; ++slot) {
        const StreamFormat& f = formats[order[slot]];
        const u32 n = u32(f.layouts.size());
        // Hash and record offset share the slot number, so finding a name's hash also finds its
        // record.
        groups.Put32(hashes + 4 * slot, Fnv32a(f.name.c_str()));
        groups.Align(8);
        const u64 record = groups.Reserve(gx::sfmt::kFormatRecordSize + 4 * u64(n));
        groups.PutRelative(8 + 4 * u64(slot), record);
        groups.Put16(record, u16(n));
        groups.bytes[record + 2] = f.firstStreams;
        groups.bytes[record + 3] = f.secondStreams;
        // A plain position counted from the start of temp, unlike the relative offsets used inside
        // this blob.
        groups.Put32(record + 12, u32(layoutTables[slot]));
        // Vertex formats keep the caller's order here, in the table in temp and in the names
        // below, so one k fits all three.
        for (u32 k = 0; k < n; ++k) groups.Put32(record + 20 + 4 * u64(k), Fnv32a(f.layouts[k].vertexFormat.c_str()));
        // A format without layouts has no slots or names, and their two offsets are not set.
        if (n == 0) continue;
        groups.Align(8);
        // Space is only set aside for the slots; no values are put in them here.
        const u64 slots = groups.Reserve(gx::sfmt::kLayoutSlotSize * u64(n));
        groups.PutRelative(record + 4, slots);
        const u64 vertexNames = groups.Reserve(8 * u64(n));
        groups.PutRelative(record + 16, vertexNames);
        for (u32 k = 0; k < n; ++k) groups.PutStringOffset(vertexNames + 8 * u64(k), f.layouts[k].vertexFormat);
    }
    // Pads the end so that temp starts on a multiple of 8 when File() joins the blobs.
    groups.Align(8);
    out.groups = std::move(groups.bytes);
    out.temp = std::move(temp.bytes);
    return true;
}

std::vector<StreamFormat> SampleStreamFormats() {
    // Values run semantic, index, format, slot, offset, slot class, step rate. Three floats take
    // 12 bytes, which is why the uv beside it starts at 12.
    const InputElement position{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, 0, 0};
    const InputElement uv{"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, 0, 0};
    // The debug-drawing kit's vertices: position and colour, then a point
    // size; a glyph's screen position, texture position and colour.
    const InputElement colour{"COLOR", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, 0, 0};
    const InputElement pointSize{"PSIZE", 0, DXGI_FORMAT_R32_FLOAT, 0, 24, 0, 0};
    const InputElement glyphPosition{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0};
    // Shared by DebugGlyph, basicPostStream and imgui, whose uv all follow an 8-byte position; a
    // new offset here would move all three.
    const InputElement glyphUv{"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, 0, 0};
    const InputElement glyphColour{"COLOR", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 16, 0, 0};
    // Each row is a name, the two stream counts, then its vertex formats with their elements and
    // the fakeShader flag.
    return {
        {"null", 0, 0, {{"null", {}, true}}},
        {"pos3", 1, 0, {{"pos3", {position}, true}}},
        // The hologram programs read position and uv alone, so the models'
        // hologram parts draw from their own vertices.
        {"pos3_uv2",
         1,
         0,
         {{"pos3_uv2", {position, uv}, true},
          {"pos3", {position}, true},
          {"hologramColoredUV2Stream", {position, uv}, true}}},
        {"DebugPoint", 1, 0, {{"DebugPoint", {position, colour, pointSize}, true}}},
        {"DebugLine", 1, 0, {{"DebugLine", {position, colour}, true}}},
        {"DebugGlyph", 1, 0, {{"DebugGlyph", {glyphPosition, glyphUv, glyphColour}, true}}},
        // Tyre-print trails: position, then side, u, alpha and speed (28 bytes).
        {"trails", 1, 0, {{"trails", {position, {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, 0, 0}}, true}}},
        // The menu quads' 32-byte vertex: position, colour bytes, uv, edge x and y.
        {"hologramColoredUV2Stream",
         1,
         0,
         {{"hologramColoredUV2Stream",
           {position,
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, 0, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, 0, 0},
            {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 24, 0, 0}},
           true}}},
        // The markup's 20-byte vertex: position in pixels, RGBA8 colour, uv.
        {"rocket",
         1,
         0,
         {{"rocket",
           {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, 0, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, 0, 0}},
           true}}},
        // The splash quad's 16-byte vertex: position x, y and uv; the
        // full-screen "utils" program reads no vertex.
        {"basicPostStream",
         1,
         0,
         {{"basicPostStream", {{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0}, glyphUv}, true},
          {"null", {}, true}}},
        // The track cloud's points: position (16 bytes a point, w unread), the
        // parent cloud and the packed lighting, a stream each.
        {"pointCloudSplat",
         1,
         0,
         {{"pointCloudSplat",
           {position,
            {"TEXCOORD", 0, DXGI_FORMAT_R32_UINT, 1, 0, 0, 0},
            {"TEXCOORD", 1, DXGI_FORMAT_R32_UINT, 2, 0, 0, 0}},
           true}}},
        // The developer GUI's 20-byte vertex: position, uv, colour bytes.
        {"imgui",
         1,
         0,
         {{"imgui", {glyphPosition, glyphUv, {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 16, 0, 0}}, true}}},
    };
}

}  // namespace tavik::content
