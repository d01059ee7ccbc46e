// The model factory: a model's links are requested with it, turned into
// asset pointers at Acquire, and every submesh is patched with its state
// groups at Resolve, after its geometries and material pack resolved.
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "gx/model_asset_check.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_factory.h"

namespace tavik {

using gx::ModelBlob;

namespace {
// The cast only serves the void* interface; the object is a shared constant. Resolve compares its
// data with this pointer and leaves before its first write.
void* ZeroData() { return const_cast<ModelBlob*>(&gx::ModelAsset::ZeroModel()); }

// The asset a checked StringOffset names, in scope; null when absent.
AssetStorage* FindLinked(AssetScope* scope, const void* field) {
    // The offset counts from the reference's own address, so field must point into the blob; the
    // copy s serves only for its values. A reference at 64 with offset 100 has its text at 165,
    // one byte past the target.
    const auto* ref = static_cast<const gx::StringOffset*>(field);
    const gx::StringOffset s = LoadUnaligned<gx::StringOffset>(field);
    if (!scope) return nullptr;
    return scope->Find(AssetName(s.hash, reinterpret_cast<const char*>(ref) + s.offset + 1));
}

// The byte size of a live buffer; 0 for none.
u32 BufferSize(gx::GpuDevice& device, u16 id) {
    auto& d11 = static_cast<gx::GpuDeviceD11&>(device);
    return id && d11.m_buffers.IsValidId(id) ? d11.m_buffers[id].size : 0;
}
}  // namespace

// The kept name gets interned text, so it does not depend on the caller's buffer. Linked assets
// are loaded into the same scope as the model, and FindLinked later looks them up in a scope by
// hash and text. Links of a kind whose factory is not set are not requested here.
const gx::ModelAsset* ModelFactory::Load(const AssetName& name, AssetScope& scope) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    const AssetFactoryInfo info{TaskSection::FromMask(1),
                                &ModelFactory::OnAllocate,
                                &BlobFactory<ModelFactory>::OnBlobLoaded,
                                &ModelFactory::Resolve,
                                nullptr,
                                kResolvePass,
                                TypeName<ModelFactory>::Get()};
    ArrayView<AssetLink> links;
    AssetStorage* model = scope.Load(kept, this, info, &links);
    for (u32 i = 0; i < links.Size(); ++i) {
        const AssetLink& link = links[i];
        switch (link.type) {
            case gx::kLinkTypeGeo:
                if (m_geometry) m_geometry->Load(scope, link.name);
                break;
            case gx::kLinkTypeMat:
                if (m_materials) m_materials->Load(scope, link.name);
                break;
            default:
                // Outside data (the manifest): reported and skipped.
                tqLogError("Assert", "Unknown model link type 0x%08x name 0x%08x / %s", link.type, link.name.name,
                           link.name.strName ? link.name.strName : "");
                break;
        }
    }
    return gx::ModelAsset::Of(model);
}

void* ModelFactory::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    // A file of another shape is outside data: not read, the zero model.
    if (numBlobs != 1 || index != 0 || size == 0) return kNoBlobBuffer;
    return AllocateForBlob(*context->scope, *context->handle, size, workerIndex, memory_tags::kMeshAssets);
}

// Without a context the scope is null, so FindLinked finds nothing and named links end up null;
// "?" then takes the name's place in the log.
void* ModelFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    return Acquire(numBlobs, blobs, sizes, context ? context->scope : nullptr,
                   context && context->name ? context->name : "?");
}

// Does not return null: a missing or refused blob gives the zero model. Patching is in place, so a
// blob may pass through only once; afterwards its slots hold pointers, which a second run would
// read as name references.
void* ModelFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, AssetScope* scope, const char* name) {
    tqPROFILE_ZONE("ModelFactory_Acquire");
    if (numBlobs != 1 || !blobs || !blobs[0]) {
        if (numBlobs == 0)
            tqLogError("Asset", "%s: model not loaded", name);
        else
            ReportBadBlob(name, "model: not one blob");
        return ZeroData();
    }
    // Has to precede all patching: it establishes that the references followed below lie inside
    // the blob and that no slot written here covers a name still to be read.
    if (!gx::CheckModelBlob(blobs[0], sizes[0], name)) return ZeroData();
    auto* model = static_cast<ModelBlob*>(blobs[0]);
    // Read before the slot is overwritten.
    if (LoadUnaligned<s32>(model->material.bytes + 4) != 0) {
        AssetStorage* pack = FindLinked(scope, model->material.bytes);
        tqAssertMsg(pack, "material");
        model->material.Set(pack);
    }
    gx::ModelGeoLink* links = model->geometry.Items();
    for (u32 i = 0; i < model->geometry.count; ++i) {
        // One 8-byte slot is first the reference and then the pointer, so the lookup must finish
        // before Set. Null is stored for a geometry not found, and Resolve logs it for each
        // submesh that uses it.
        AssetStorage* geometry = FindLinked(scope, links[i].slot.bytes);
        tqAssertMsg(geometry, "geometry");
        links[i].slot.Set(geometry);
    }
    return model;
}

// Returns true on every path: a submesh whose geometry, stream format or material is missing gets
// pass mask 0 and null for the groups not found, while the other submeshes are still patched.
bool ModelFactory::Resolve(void* factory, void* data) {
    if (!data || data == ZeroData()) return true;
    tqPROFILE_ZONE("ModelFactory_Resolve");
    auto* self = static_cast<ModelFactory*>(factory);
    if (!tqVerifyMsg(self->m_device, "m_device")) return true;
    tqPROFILE_ZONE("PatchMeshes");
    auto* model = static_cast<ModelBlob*>(data);
    const gx::MaterialPackAsset* pack = model->MaterialPack();
    const gx::MdlMaterialItem* items = model->materials.Get();
    gx::List<gx::MdlLod>* lods = model->lods.Get();
    u32 modelMask = 0;
    for (u32 l = 0; l < lods->count; ++l) {
        gx::List<gx::MdlSubmesh>* meshes = lods->Items()[l].meshes.Get();
        for (u32 m = 0; m < meshes->count; ++m) {
            gx::MdlSubmesh& mesh = meshes->Items()[m];
            // File values, checked at Acquire.
            const u32 streamIdx = mesh.StreamFormatIdx();
            const u32 id = mesh.MaterialId();
            // The geometry index sits in the shader slot, the stream index and material id in the
            // other two. All three are taken before the Set calls below overwrite them.
            const gx::GeometryAsset* link = model->geometry.Items()[mesh.GeometryIdx()].Asset();
            const gx::GeometryBlob* geo = link ? link->Blob() : nullptr;
            const gx::StateGroup* stream = nullptr;
            const gx::StateGroup* material = nullptr;
            const gx::StateGroup* shader = nullptr;
            u32 passMask = 0;
            if (!geo) {
                tqLogError("Asset", "%s: geometry of submesh %s not found", link ? link->Name() : "?", mesh.Name());
            } else if (streamIdx >= geo->numStreamFormats) {
                tqLogError("Asset", "%s: submesh %s: stream format %u of %u", link->Name(), mesh.Name(), streamIdx,
                           geo->numStreamFormats);
            } else if ((stream = geo->StreamState(streamIdx)) == nullptr) {
                // Its stream format is unknown or its group refused: reported.
            } else {
                const gx::MdlMaterialItem& item = items[mesh.materialIndex];
                // A model without a pack and an id the pack lacks share the -1 path.
                // CheckModelBlob made sure the submesh's id equals that of item, so item names the
                // material being looked up.
                const s32 o = pack ? pack->FindMaterial(id) : -1;
                if (o < 0) {
                    tqLogError("Asset", "submesh %s: material %s (0x%08x) not in the model's pack", mesh.Name(),
                               item.name.Chars(), id);
                } else {
                    tqAssertMsg(0 == std::strcmp(item.name.Chars(), pack->MaterialName(u32(o))),
                                "0==strcmp(&m.name->chars, material->MaterialName(materialIdx))");
                    const gx::MaterialStateRecord* state = pack->MaterialState(u32(o));
                    passMask = state->passMask;
                    material = state->MaterialGroup();
                    shader = state->ShaderGroup();
                    if (!shader) tqLogError("todo", "Missing a shader!");
                }
            }
            // Type 1 counts triangles with 2-byte indices: ibOffset 300 and count 100 need 2 *
            // (300 + 300) = 1200 bytes. The 64-bit arithmetic keeps large counts from wrapping. A
            // buffer that is not live has size 0.
            if (geo && geo->indexBuffer && mesh.draw.type == 1) {
                const u64 indexCount = 3 * u64(s64(mesh.draw.count));
                tqAssertMsg(2 * (u64(mesh.draw.ibOffset) + indexCount) <= BufferSize(*self->m_device, geo->indexBuffer),
                            "indexSize*(offset + indexCount) <= size");
            }
            modelMask |= passMask;
            // Done for failed submeshes too: null has to replace the file's index or id, which
            // would otherwise be read as a pointer.
            mesh.stream.Set(stream);
            mesh.material.Set(material);
            mesh.shader.Set(shader);
            // With 0 the submesh matches no pass, so AllocateModelCollection gives it no stages
            // and no draw keys.
            mesh.passMask = passMask;
        }
    }
    // The union over all submeshes: masks 0x1 and 0x4 give 0x5, and failed submeshes add nothing.
    model->passMask = modelMask;
    return true;
}

}  // namespace tavik
