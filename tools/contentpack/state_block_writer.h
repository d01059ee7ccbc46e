#pragma once
// Writes serialized state groups and the block table they refer to, as shader
// packs, material packs and geometry patch blobs carry them (gx/state_group.h
// SerializedStateBlock reads them): an Offset at the block's start to the
// table {ListOffset of samplers, ListOffset of Offset<VertexBindingsDesc>};
// each group is u32 words: flags, the technique, the options, the resource
// part.
#include <optional>
#include <string>
#include <vector>

#include "contentpack/blob_image.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_states.h"

namespace tavik::content {

// Flag 0x01 of a serialized group.
struct TechniqueRefSource {
    std::string pack;  // empty: this pack, and `name` is one of its techniques
    std::string name;
    u32 index = 0;  // another pack's technique index
    bool compute = false;
};

struct SlotIndexSource {
    u32 slot = 0;
    u32 index = 0;
};

// A serialized state group. Indices are into the caller's lists: constant
// buffers and resource lists of the pack holding the group, samplers and
// vertex bindings of its block.
struct StateGroupSource {
    std::optional<TechniqueRefSource> technique;
    u32 optionValue = 0, optionMask = 0;         // written when the mask is non-zero
    u32 vertexBinding = 0;                       // 1-based into the block's vertex bindings; 0: none
    std::vector<SlotIndexSource> cbuffers;       // slot (below 14) -> index into the constant buffers
    std::vector<SlotIndexSource> samplers;       // slot (below 8) -> index into the block's samplers
    std::vector<SlotIndexSource> resourceLists;  // slot (below 8) -> index into the resource lists
};

// One vertex buffer of a binding.
struct StreamBufferSource {
    u32 offset = 0;  // bytes into the buffer
    u16 buffer = 1;  // 1-based into the caller's buffer-id list
    u8 stride = 0;
};

// A vertex binding of a block: the stream format by name, buffers by index.
struct VertexBindingSource {
    std::string streamFormat;
    u8 index32 = 0;
    u16 indexBuffer = 0;  // 1-based into the caller's buffer-id list; 0: none
    std::vector<StreamBufferSource> buffers;
};

// What a group's indices may reach.
struct StateGroupBounds {
    u64 cbuffers = 0, resourceLists = 0, samplers = 0, vertexBindings = 0;
};

// False, with error naming `what`, for slots out of range or given twice,
// indices past the bounds, option bits outside the mask or a binding index
// past the block's. The technique reference is the caller's to check.
bool CheckStateGroup(const StateGroupSource& g, const StateGroupBounds& bounds, const std::string& what,
                     std::string& error);
// False for an empty or long stream-format name, index32 above 1, more than
// 16 buffers, or buffer indices past numBuffers (vertex buffers never 0).
bool CheckVertexBinding(const VertexBindingSource& v, u64 numBuffers, std::string& error);

// Appends a checked group; a technique is written as (packHash, reference).
void WriteStateGroup(BlobImage& img, const StateGroupSource& g, u32 packHash, u32 techniqueReference);
// Appends the table and points the Offset at `block` (the block's start) at it.
void WriteStateBlockTable(BlobImage& img, u64 block, const std::vector<gx::SamplerDesc>& samplers,
                          const std::vector<VertexBindingSource>& bindings);

}  // namespace tavik::content
