// The material-pack factory, as far as models need it: the pack and its
// shader packs are requested together, the links become asset pointers at
// Acquire, and each material's serialized group becomes a heap StateGroup
// beside its technique's shader state at Resolve.
#include "gx/model_asset_check.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/material_factory.h"
#include "tavik/gx/state_group.h"

namespace tavik {

using gx::MaterialPackBlob;

namespace {
alignas(16) const MaterialPackBlob s_emptyPack = {};

bool IsEmptyMaterialPack(const void* data) { return !data || data == &s_emptyPack; }
void* EmptyMaterialPack() { return const_cast<MaterialPackBlob*>(&s_emptyPack); }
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
        return EmptyMaterialPack();
    }
    if (!gx::CheckMaterialPackBlob(blobs[0], sizes[0], name)) return EmptyMaterialPack();
    auto* pack = static_cast<MaterialPackBlob*>(blobs[0]);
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
    // Resolve opens the state block within the blob; a checked blob is at
    // least a header long, so the size never reads as "resolved".
    pack->SetStateWord(sizes[0]);
    return pack;
}

namespace {

// The in-place element areas the resolve rewrites.
u32* ConstantBufferElements(MaterialPackBlob& pack) {
    return reinterpret_cast<u32*>(pack.constantBuffers.Get()->Items());
}
s32* ResourceListElements(MaterialPackBlob& pack) { return pack.resourceLists.Get()->Items(); }
// The ids that replace the offsets, two bytes each from the same start.
ResourceListId* ResourceListIds(MaterialPackBlob& pack) {
    return reinterpret_cast<ResourceListId*>(pack.resourceLists.Get()->Items());
}

TextureId LinkedTextureId(const gx::TextureLink& link) { return TextureAsset(link.Get<AssetStorage>()).Id(); }

void ResolveTextures(MaterialPackBlob& pack) {
    gx::List<gx::TextureLink>& links = *pack.textureLinks.Get();
    for (u32 i = 0; i < links.count; ++i) {
        // A texture that never loaded gives id 0, so its slots stay empty.
        const TextureId id = LinkedTextureId(links.Items()[i]);
        tqAssertMsg(id.IsValid(), "link.assetId");
        StoreUnaligned(links.Items()[i].bytes, id.Value());
    }
}

void ResolveResourceLists(MaterialPackBlob& pack, gx::GpuDevice& device) {
    const gx::TextureLink* links = pack.textureLinks.Get()->Items();
    const u32 count = pack.resourceLists.Get()->count;
    s32* offsets = ResourceListElements(pack);
    for (u32 r = 0; r < count; ++r) {
        // Offset r is read before id r (two bytes at 2r) is written over it.
        u8* list = reinterpret_cast<u8*>(&offsets[r]) + offsets[r];
        const u32 n = LoadUnaligned<u32>(list);
        u8* elements = list + 4;
        ResourceId local[64];
        ResourceId* ids = n <= 64 ? local : static_cast<ResourceId*>(AlignedMalloc(2 * u64(n), 16, memory_tags::kGX));
        for (u32 e = 0; e < n; ++e) {
            const u16 index = LoadUnaligned<u16>(elements + 2 * e);
            TextureId id;
            if (index != gx::kEmptyResourceSlot) {
                id = TextureId(LoadUnaligned<u16>(links[index].bytes));
                tqAssertMsg(id.IsValid(), "textures[index].assetId");
            }
            StoreUnaligned(elements + 2 * e, id.Value());
            ids[e] = ResourceId(id);
        }
        const ResourceListId made = device.CreateResourceList({"material"}, n, n, ids);
        if (ids != local) AlignedFree(ids);
        StoreUnaligned(&ResourceListIds(pack)[r], made);
    }
}

void ResolveConstantBuffers(MaterialPackBlob& pack, gx::GpuDevice& device) {
    const u32 count = pack.constantBuffers.Get()->count;
    u32* elements = ConstantBufferElements(pack);
    for (u32 i = 0; i < count; ++i) {
        auto* record =
            reinterpret_cast<gx::ConstantBufferNative*>(reinterpret_cast<u8*>(&elements[i]) + s32(elements[i]));
        elements[i] = device.CreateConstantBuffer(record).Value();
    }
}

}  // namespace

bool MaterialPackFactory::Resolve(void* factory, void* data) {
    if (IsEmptyMaterialPack(data)) return true;
    tqPROFILE_ZONE("MaterialPackFactory_Resolve");
    auto* self = static_cast<MaterialPackFactory*>(factory);
    auto* pack = static_cast<MaterialPackBlob*>(data);
    if (!tqVerifyMsg(!pack->IsResolved() && pack->StateWord() != MaterialPackBlob::kReleased, "!resolved")) return true;
    if (!tqVerifyMsg(self->m_device, "m_device")) return true;
    gx::GpuDevice& device = *self->m_device;
    const u32 size = pack->StateWord();
    ResolveTextures(*pack);
    ResolveResourceLists(*pack, device);
    ResolveConstantBuffers(*pack, device);

    gx::MaterialItem* items = pack->materials.Get();
    const gx::ShaderLink* links = pack->shaderLinks.Get()->Items();
    const u32 block =
        u32(reinterpret_cast<const u8*>(&pack->stateGroups) + pack->stateGroups - reinterpret_cast<const u8*>(pack));
    gx::SerializedStateBlock view;
    const bool open = pack->numMaterials && view.Open(pack, size, block, "material pack");
    const ArrayView<const u32> cbuffers(ConstantBufferElements(*pack), pack->constantBuffers.Get()->count);
    const ArrayView<const ResourceListId> resourceLists(ResourceListIds(*pack), pack->resourceLists.Get()->count);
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
        if (open && gx::SerializedStateGroup::UnpackToDescriptor(item.state.StateOffset(), desc, cbuffers,
                                                                 resourceLists, {}, view, device))
            group = gx::BuildStateGroup(nullptr, desc);
        item.state.stateGroup.Set(group);
        item.state.shaderState.Set(shaderState);
    }
    pack->SetStateWord(0);
    return true;
}

void MaterialPackFactory::Release(void* factory, void* data) {
    if (IsEmptyMaterialPack(data)) return;
    auto* pack = static_cast<MaterialPackBlob*>(data);
    // Before resolve the lists still hold offsets and the items file values.
    if (!pack->IsResolved()) return;
    auto* self = static_cast<MaterialPackFactory*>(factory);
    gx::GpuDevice* device = self ? self->m_device.Get() : nullptr;
    if (!tqVerifyMsg(device, "m_device")) return;
    const ResourceListId* lists = ResourceListIds(*pack);
    for (u32 r = 0; r < pack->resourceLists.Get()->count; ++r) {
        const ResourceListId id = LoadUnaligned<ResourceListId>(&lists[r]);
        if (id.IsValid()) device->ReleaseResourceList(id);
    }
    u32* cbuffers = ConstantBufferElements(*pack);
    for (u32 i = 0; i < pack->constantBuffers.Get()->count; ++i) {
        const ConstantBufferId id(u16(cbuffers[i] & 0xFFFF));
        if (id.IsValid()) device->ReleaseConstantBuffer(id);
        cbuffers[i] = 0;
    }
    gx::MaterialItem* items = pack->materials.Get();
    for (u32 i = 0; i < pack->numMaterials; ++i) {
        AlignedFree(items[i].state.stateGroup.Get<void>());
        items[i].state.stateGroup.Set(nullptr);
    }
    pack->SetStateWord(MaterialPackBlob::kReleased);
}

}  // namespace tavik
