#pragma once
// The program's memory tags: one ordered list gives every tag its number, its
// name and its slot in the process registries (heap.cpp). A tag's number is
// its position in its list, from 1; 0 is untagged. Numbers are constants, so
// a tag is right even for allocations made before main.
#include <iterator>

#include "tavik/core/heap.h"

// X(Id, "name"): CPU tags in order.
#define tqCPU_MEMORY_TAGS(X)                   \
    X(FMOD, "FMOD")                            \
    X(RenderingPipeline, "Rendering Pipeline") \
    X(Game, "Game")                            \
    X(GlobalHeap, "GlobalHeap")                \
    X(EngineCore, "Engine Core")               \
    X(DevFeatures, "Dev Features")             \
    X(NativeCpp, "Native C++")                 \
    X(Scope, "Scope")                          \
    X(FilePack, "FilePack")                    \
    X(Asset, "Asset")                          \
    X(Lua, "Lua")                              \
    X(GX, "GX")                                \
    X(MeshAssets, "Mesh Assets")               \
    X(Scene, "Scene")                          \
    X(TarvelApi, "TarvelApi")                  \
    X(Physics, "Physics")                      \
    X(ImGui, "ImGui")                          \
    X(Gui, "Gui")                              \
    X(Markup, "Markup")

// X(Id, "name"): GPU tags in order.
#define tqGPU_MEMORY_TAGS(X)                   \
    X(FX, "FX")                                \
    X(RenderingPipeline, "Rendering Pipeline") \
    X(DevFeatures, "Dev Features")             \
    X(TextureAssets, "Texture Assets")         \
    X(GX, "GX")                                \
    X(MeshAssets, "Mesh Assets")               \
    X(ImGui, "ImGui")                          \
    X(Gui, "Gui")                              \
    X(Markup, "Markup")

namespace tavik {

namespace internal {
#define tqMEMORY_TAG_ENUM(Id, Name) k##Id,
enum class CpuMemoryTagIndex : u32 { tqCPU_MEMORY_TAGS(tqMEMORY_TAG_ENUM) };
enum class GpuMemoryTagIndex : u32 { tqGPU_MEMORY_TAGS(tqMEMORY_TAG_ENUM) };
#undef tqMEMORY_TAG_ENUM
}  // namespace internal

#define tqMEMORY_TAG_NAME(Id, Name) Name,
inline constexpr const char* kCpuMemoryTagNames[] = {tqCPU_MEMORY_TAGS(tqMEMORY_TAG_NAME)};
inline constexpr const char* kGpuMemoryTagNames[] = {tqGPU_MEMORY_TAGS(tqMEMORY_TAG_NAME)};
#undef tqMEMORY_TAG_NAME

// kMemoryTagLua, kGpuMemoryTagFX, ...
namespace memory_tags {
#define tqMEMORY_TAG_CONSTANT(Id, Name) inline constexpr MemoryTag k##Id{u32(internal::CpuMemoryTagIndex::k##Id) + 1};
tqCPU_MEMORY_TAGS(tqMEMORY_TAG_CONSTANT)
#undef tqMEMORY_TAG_CONSTANT
    namespace gpu {
#define tqMEMORY_TAG_CONSTANT(Id, Name) \
    inline constexpr GpuMemoryTag k##Id{u32(internal::GpuMemoryTagIndex::k##Id) + 1};
    tqGPU_MEMORY_TAGS(tqMEMORY_TAG_CONSTANT)
#undef tqMEMORY_TAG_CONSTANT
}  // namespace gpu
}  // namespace memory_tags

static_assert(std::size(kCpuMemoryTagNames) == 19 && std::size(kCpuMemoryTagNames) <= tqMAX_MEMORY_TAGS);
static_assert(std::size(kGpuMemoryTagNames) == 9 && std::size(kGpuMemoryTagNames) <= tqMAX_GPU_MEMORY_TAGS);
static_assert(memory_tags::kFMOD.id == 1 && memory_tags::kRenderingPipeline.id == 2 && memory_tags::kGame.id == 3 &&
              memory_tags::kGlobalHeap.id == 4 && memory_tags::kLua.id == 11 && memory_tags::kMarkup.id == 19);
static_assert(memory_tags::gpu::kFX.id == 1 && memory_tags::gpu::kRenderingPipeline.id == 2 &&
              memory_tags::gpu::kTextureAssets.id == 4 && memory_tags::gpu::kMarkup.id == 9);

}  // namespace tavik
