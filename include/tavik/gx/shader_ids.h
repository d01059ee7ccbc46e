#pragma once
// Technique and program ids, shader option words, and the program-set
// records of a loaded shader pack that draw and dispatch submission read.
//
// ShaderTechniqueId: bit 31 set for compute; the low 31 bits are
// ((packIdx << 13) | techniqueIdx) + 1. ShaderProgramsId (15 bits):
// (programsIdx + 1) | packIdx << 13. 0 is no technique and no programs.
#include "tavik/core/assert.h"
#include "tavik/core/blob/blob_reader.h"
#include "tavik/core/primitive_wrap.h"

namespace tavik::gx {

inline constexpr u32 kMaxShaderPacks = 4;  // 2 bits of an id
inline constexpr u32 kShaderPackShift = 13;
inline constexpr u32 kMaxTechniquesPerPack = 1u << kShaderPackShift;
inline constexpr u32 kShaderIndexMask = kMaxTechniquesPerPack - 1;  // techniques and program sets
inline constexpr u32 kShaderPackMask = kMaxShaderPacks - 1;

// Shader option words: the bits of value are decided where mask is set.
struct OptionMask {
    u32 value = 0;
    u32 mask = 0;
};

// A technique id of one kind: the id without the compute bit.
struct tag_GraphicsTechniqueId;
struct tag_ComputeTechniqueId;
using GraphicsTechniqueId = PrimitiveWrap<u32, tag_GraphicsTechniqueId>;
using ComputeTechniqueId = PrimitiveWrap<u32, tag_ComputeTechniqueId>;

class ShaderTechniqueId {
public:
    static constexpr u32 isCompute = 0x80000000u;

    constexpr ShaderTechniqueId() = default;
    constexpr explicit ShaderTechniqueId(u32 raw) : m_id(raw) {}
    ShaderTechniqueId(GraphicsTechniqueId id) : m_id(id.Value()) {
        if (!tqVerifyMsg((id.Value() & isCompute) == 0, "(((Type)id) & isCompute)==0")) m_id = 0;
    }
    ShaderTechniqueId(ComputeTechniqueId id) : m_id(id.Value() | isCompute) {
        if (!tqVerifyMsg((id.Value() & isCompute) == 0, "(((Type)id) & isCompute)==0")) m_id = 0;
    }

    constexpr u32 Value() const { return m_id; }
    constexpr bool IsValid() const { return (m_id & ~isCompute) != 0; }
    constexpr bool IsCompute() const { return (m_id & isCompute) != 0; }
    // The wrong kind is reported and gives id 0.
    explicit operator GraphicsTechniqueId() const {
        return tqVerifyMsg(!IsCompute(), "!IsCompute()") ? GraphicsTechniqueId(m_id) : GraphicsTechniqueId();
    }
    explicit operator ComputeTechniqueId() const {
        return tqVerifyMsg(IsCompute(), "IsCompute()") ? ComputeTechniqueId(m_id & ~isCompute) : ComputeTechniqueId();
    }
    friend constexpr bool operator==(ShaderTechniqueId a, ShaderTechniqueId b) { return a.m_id == b.m_id; }

private:
    u32 m_id = 0;
};

struct tag_ShaderProgramsId;
using ShaderProgramsId = PrimitiveWrap<u16, tag_ShaderProgramsId>;

}  // namespace tavik::gx

namespace tavik::internal {
// 0 (reported) when the parts do not fit their fields.
gx::ShaderProgramsId MergeShaderProgramsId(u32 packIdx, u32 programsIdx);
// False (reported) for an id without a programs part.
bool SplitShaderProgramsId(gx::ShaderProgramsId id, u32* packIdx, u32* programsIdx);
}  // namespace tavik::internal

namespace tavik::gx {

// A string reference of a pack: FNV-1a hash of the text, and the offset
// from this record to {u8 length, characters, 0}.
struct StringOffset {
    u32 hash;
    s32 offset;

    u32 Length() const { return *(reinterpret_cast<const u8*>(this) + offset); }
    const char* Chars() const { return reinterpret_cast<const char*>(this) + offset + 1; }
};
static_assert(sizeof(StringOffset) == 8);

// An 8-byte slot at a 4-byte-aligned place: a file value first, a native
// pointer once the pack is loaded.
struct PointerSlot {
    u8 bytes[8];

    template <class T>
    T* Get() const {
        return LoadUnaligned<T*>(bytes);
    }
    void Set(const void* p) { StoreUnaligned(bytes, p); }
    s32 FileIndex() const { return LoadUnaligned<s32>(bytes); }
};
static_assert(sizeof(PointerSlot) == 8 && alignof(PointerSlot) == 1);

// Stage order of every per-stage group.
enum class ShaderStage : u32 { Pixel = 0, Vertex = 1, Hull = 2, Domain = 3, Geometry = 4, Count = 5 };

// One graphics program set (one permutation's programs) and what it binds.
struct ShaderBinding {
    PointerSlot programs[5];  // by ShaderStage; the kit's shader objects, null for unused stages
    u32 resListMap;           // 4 bits per resource-list slot: first texture register / 2
    u32 resListSizes;         // 4 bits per slot: texture count - 1
    u32 vertexFormatName;     // hash of the vertex program's input signature
    u8 resListSlotMask[5];
    u8 allResListSlotsValid;
    u8 samplerSlotMask[5];
    u8 allSamplerSlotsValid;
    u16 cbSlotMask[5];  // 14 slots
    u16 allCbSlotsValid;
    u32 textureMask[5];  // shader-resource registers per stage
    u32 reserved0;
    u32 rwResListMap;    // 3 bits per read/write slot: first unordered-access register
    u32 rwResListSizes;  // 3 bits per slot: view count - 1
    u32 uavMask;
    u8 rwResListMask;  // read/write slots the render pass must supply
    u8 reserved1[3];
    StringOffset name;

    template <class T>
    T* Program(ShaderStage stage) const {
        return programs[u32(stage)].Get<T>();
    }
};
static_assert(sizeof(ShaderBinding) == 124 && alignof(ShaderBinding) == 4);

// One compute program set.
struct ComputeBinding {
    PointerSlot program;
    u32 rwResListMap;
    u32 rwResListSizes;
    u32 resListMap;
    u32 resListSizes;
    u8 rwResListMask;
    u8 resListMask;
    u8 samplerMask;
    u8 uavMask;
    u16 cbufferMask;
    u16 reserved;
    u32 textureMask;
    StringOffset name;

    template <class T>
    T* Program() const {
        return program.Get<T>();
    }
};
static_assert(sizeof(ComputeBinding) == 44 && alignof(ComputeBinding) == 4);

}  // namespace tavik::gx
