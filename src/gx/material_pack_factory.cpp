// The material-pack factory, as far as models need it: the pack and its
// shader packs are requested together, the links become asset pointers at
// Acquire, and each material's serialized group becomes a heap StateGroup
// beside its technique's shader state at Resolve.
#include "gx/model_asset_check.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/state_group.h"

namespace tavik {

using gx::MaterialPackBlob;

namespace {
alignas(16) const MaterialPackBlob s_emptyPack = {};

bool IsEmpty(const void* data) { return !data || data == &s_emptyPack; }
void* EmptyData() { return const_cast<MaterialPackBlob*>(&s_emptyPack); }
}  // namespace

const MaterialPackBlob& MaterialPackFactory::EmptyPack() { return s_emptyPack; }

const gx::MaterialPackAsset* MaterialPackFactory::Load(AssetScope& scope, AssetName name) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    const AssetFactoryInfo info{GpuResourceThread(m_device.Get()),
                                &MaterialPackFactory::OnAllocate,
                                &BlobFactory<MaterialPackFactory>::OnBlobLoaded,
                                &MaterialPackFactory::Resolve,
                                &MaterialPackFactory::Release,
                                kResolvePass,
                                "MaterialPackFactory"};
    ArrayView<AssetLink> links;
    AssetStorage* pack = scope.Load(kept, this, info, &links);
    for (u32 i = 0; i < links.Size(); ++i) {
        const AssetLink& link = links[i];
        switch (link.type) {
            case gx::kLinkTypeFxp:
                if (m_device) m_device->GetShaderPackPool().Load(scope, link.name);
                break;
            case gx::kLinkTypeTex:
                if (m_textures) m_textures->Load(scope, link.name);
                break;
            case gx::kLinkTypeBuf:
                if (m_buffers) m_buffers->Load(scope, link.name);
                break;
            default:
                tqLogError("Assert", "Unknown material link type 0x%08x name 0x%08x / %s", link.type, link.name.name,
                           link.name.strName ? link.name.strName : "");
                break;
        }
    }
    return gx::MaterialPackAsset::Of(pack);
}

void* MaterialPackFactory::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    if (numBlobs != 1 || index != 0 || size == 0) return kNoBlobBuffer;
    return AllocateForBlob(*context->scope, *context->handle, size, workerIndex);
}

void* MaterialPackFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    return Acquire(numBlobs, blobs, sizes, context ? context->scope : nullptr,
                   context && context->name ? context->name : "?");
}

void* MaterialPackFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, AssetScope* scope,
                                   const char* name) {
    if (numBlobs != 1 || !blobs || !blobs[0]) {
        if (numBlobs == 0)
            tqLogError("Asset", "%s: material pack not loaded", name);
        else
            ReportBadBlob(name, "material pack: not one blob");
        return EmptyData();
    }
    if (!gx::CheckMaterialPackBlob(blobs[0], sizes[0], name)) return EmptyData();
    auto* pack = static_cast<MaterialPackBlob*>(blobs[0]);
    // Resolve opens the state block within the blob: its size waits in the
    // first item's shader-state slot, which the file leaves unused.
    if (pack->numMaterials) StoreUnaligned(pack->materials.Get()[0].state.shaderState.bytes, u64(sizes[0]));
    gx::List<gx::TextureLink>* textures = pack->textureLinks.Get();
    const gx::StringOffset* textureNames = pack->textureNames.Get()->Items();
    for (u32 i = 0; i < textures->count; ++i) {
        const gx::StringOffset& s = textureNames[i];
        AssetStorage* texture = scope ? scope->Find(AssetName(s.hash, s.Chars())) : nullptr;
        tqAssertMsg(texture, "link.assetPtr");
        textures->Items()[i].Set(texture);
    }
    gx::List<gx::ShaderLink>* shaders = pack->shaderLinks.Get();
    for (u32 i = 0; i < shaders->count; ++i) {
        gx::ShaderLink& link = shaders->Items()[i];
        AssetName linked;
        linked.name = u32(link.FileIndex());
        linked.strName = "?";
        AssetStorage* shaderPack = scope ? scope->Find(linked) : nullptr;
        tqAssertMsg(shaderPack, "link.assetPtr");
        link.Set(shaderPack);
    }
    return pack;
}

bool MaterialPackFactory::Resolve(void* factory, void* data) {
    if (IsEmpty(data)) return true;
    tqPROFILE_ZONE("MaterialPackFactory_Resolve");
    auto* self = static_cast<MaterialPackFactory*>(factory);
    if (!tqVerifyMsg(self->m_device, "m_device")) return true;
    gx::GpuDevice& device = *self->m_device;
    auto* pack = static_cast<MaterialPackBlob*>(data);
    gx::MaterialItem* items = pack->materials.Get();
    const gx::ShaderLink* links = pack->shaderLinks.Get()->Items();
    const u32 block =
        u32(reinterpret_cast<const u8*>(&pack->stateGroups) + pack->stateGroups - reinterpret_cast<const u8*>(pack));
    if (pack->numMaterials == 0) return true;
    const u64 size = LoadUnaligned<u64>(items[0].state.shaderState.bytes);
    gx::SerializedStateBlock view;
    const bool open = view.Open(pack, u32(size), block, "material pack");
    for (u32 i = 0; i < pack->numMaterials; ++i) {
        gx::MaterialItem& item = items[i];
        const gx::ShaderPackAsset shaderPack(links[item.state.shaderIndex].Get<AssetStorage>());
        const gx::ShaderPackInfo* info =
            shaderPack.Storage() && shaderPack.Slot() >= 0 ? shaderPack.Reflect(device) : nullptr;
        const gx::StateGroup* shaderState = nullptr;
        if (!info) {
            tqLogError("todo", "Material uses a missing shader pack?");
        } else {
            const s32 technique = info->GraphicsTechniqueIndex(item.technique.Chars());
            if (technique < 0)
                tqLogError("todo", "Material uses a missing shader technique: %s", item.technique.Chars());
            else
                tqAssertMsg((shaderState = info->GraphicsTechniqueState(u32(technique))) != nullptr, "shaderState");
        }
        gx::StateGroup* group = nullptr;
        gx::StateGroupDescriptor desc;
        if (open &&
            gx::SerializedStateGroup::UnpackToDescriptor(item.state.StateOffset(), desc, {}, {}, {}, view, device))
            group = gx::BuildStateGroup(nullptr, desc);
        item.state.stateGroup.Set(group);
        item.state.shaderState.Set(shaderState);
    }
    return true;
}

void MaterialPackFactory::Release(void*, void* data) {
    if (IsEmpty(data)) return;
    auto* pack = static_cast<MaterialPackBlob*>(data);
    gx::MaterialItem* items = pack->materials.Get();
    for (u32 i = 0; i < pack->numMaterials; ++i) {
        AlignedFree(items[i].state.stateGroup.Get<void>());
        items[i].state.stateGroup.Set(nullptr);
    }
}

}  // namespace tavik
