#pragma once
// Assets written by the content tool served to an asset root: each request
// goes to a fake loader, and each asset's links are the ones written for it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "contentpack/model_writer.h"
#include "contentpack/shader_pack_writer.h"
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

// The content tool's sample shader pack of that name as a written asset.
inline content::WrittenAsset SampleShaderPackAsset(const std::string& name) {
    for (const content::ShaderPackSource& s : content::SampleShaderPacks()) {
        if (s.name != name) continue;
        content::ShaderPackBlobs blobs;
        std::string error;
        EXPECT_TRUE(content::BuildShaderPack(s, blobs, error)) << error;
        return {name, {blobs.reflection, blobs.code}, {}};
    }
    ADD_FAILURE() << "no sample pack " << name;
    return {};
}

// An asset scope over written files, the calling thread its one worker. Load
// through factories into Assets(), then Close, CompleteAll and ReleaseAll.
class WrittenScope {
public:
    WrittenScope(Scope& scope, std::vector<content::WrittenAsset> assets) {
        m_files.assets = std::move(assets);
        m_files.loader = &m_loader;
        m_sink = m_files.Sink();
        AssetRoot* root = AssetRoot::New(scope, nullptr, 64, 4);
        internal::SetAssetRequestSinkForTest(*root, &m_sink);
        m_scope = scope.New<AssetScope>(scope, TaskSection::FromMask(1), *root, "written");
    }

    AssetScope& Assets() { return *m_scope; }
    std::vector<std::string> Requested() const {
        std::vector<std::string> names;
        for (const auto& r : m_loader.requests) names.push_back(r->request.context.name);
        return names;
    }
    // Ends the loads of this scope: their requests go to the loader.
    void Close() { m_scope->Close(); }
    // Completes every request, those naming no written asset as failed
    // loads; the requests that named none.
    std::vector<std::string> CompleteAll() {
        std::vector<std::string> failed;
        for (size_t i = 0; i < m_loader.requests.size(); ++i)
            if (!m_files.Complete(i, m_workers)) {
                failed.push_back(m_loader.requests[i]->request.context.name);
                m_loader.Complete(i, m_workers, {});
            }
        return failed;
    }
    int RoundsUntilLoaded() { return test::RoundsUntilLoaded(*m_scope, m_workers); }
    bool ReleaseAll() { return test::ReleaseAll(*m_scope, m_workers); }

private:
    FakeWorkers m_workers{1};
    std::unique_ptr<AsWorker> m_asWorker = m_workers.Use(0);
    FakeLoader m_loader;
    WrittenFiles m_files;
    internal::AssetRequestSink m_sink{};
    AssetScope* m_scope = nullptr;
};

}  // namespace tavik::test
