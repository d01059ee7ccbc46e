#pragma once
// Assets written by the content tool served to an asset root: each request
// goes to a fake loader, and each asset's links are the ones written for it.
#include <string>
#include <vector>

#include "contentpack/model_writer.h"
#include "core/asset_test_support.h"
#include "tavik/core/blob/asset_scope.h"

namespace tavik::test {

struct WrittenFiles {
    std::vector<content::WrittenAsset> assets;

    const content::WrittenAsset* Find(const std::string& name) const {
        for (const content::WrittenAsset& a : assets)
            if (a.name == name) return &a;
        return nullptr;
    }
    static bool Push(void* user, const BlobLoader::QueueItem& item) {
        return FakeLoader::Push(static_cast<WrittenFiles*>(user)->loader, item);
    }
    static ArrayView<AssetLink> Links(void* user, Scope& scope, AssetName name) {
        const content::WrittenAsset* asset = static_cast<WrittenFiles*>(user)->Find(name.strName ? name.strName : "");
        if (!asset || asset->links.empty()) return {};
        AssetLink* links = scope.Alloc<AssetLink>(u32(asset->links.size()));
        for (u32 i = 0; i < asset->links.size(); ++i)
            links[i] = {AssetName(asset->links[i].name.c_str()), asset->links[i].linkType};
        return {links, u32(asset->links.size())};
    }
    // Request i completed with its written blobs; false when it names none
    // of the assets.
    bool Complete(size_t i, FakeWorkers& workers) {
        const content::WrittenAsset* asset = Find(loader->requests.at(i)->request.context.name);
        if (!asset) return false;
        std::vector<std::string> blobs;
        for (const std::vector<u8>& b : asset->blobs) blobs.emplace_back(b.begin(), b.end());
        loader->Complete(i, workers, blobs);
        return true;
    }
    internal::AssetRequestSink Sink() { return {&Push, &Links, this}; }

    FakeLoader* loader = nullptr;
};

}  // namespace tavik::test
