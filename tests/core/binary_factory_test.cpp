/*
 * Runs BinaryFactory against a fake loader, which holds requests until a test completes them with
 * blobs of its choice. The fixture creates the asset root, diverts its requests to that loader and
 * records the memory baseline. A test then loads names into scopes, closes them, completes the
 * request, runs worker rounds until the scopes are loaded, and finally releases them and expects
 * an empty root.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asset_test_support.h"
#include "tavik/core/blob/binary_factory.h"
#include "tavik/core/interned_names.h"

namespace tavik {
namespace {

class BinaryFactoryTest : public ::testing::Test {
protected:
    // Runs after the member initialisers, so root already exists; the baseline is taken before a
    // test loads an asset.
    BinaryFactoryTest() {
        internal::SetAssetRequestSinkForTest(*root, &loader.sink);
        tagSlot = AssetMemoryTag().id - 1;
        assetBytes = GetMemoryUsage(tagSlot);
    }
    AssetScope& Top(const char* name) {
        return *scope.Get().New<AssetScope>(scope.Get(), TaskSection::FromMask(1), *root, name);
    }

    // Declared before root, which is allocated from it: members are built in declaration order.
    test::HeapScope scope;
    test::FakeWorkers workers{1};
    std::unique_ptr<test::AsWorker> asWorker0 = workers.Use(0);
    test::FakeLoader loader;
    AssetRoot* root = AssetRoot::New(scope, nullptr, 2048, 16);
    BinaryFactory factory;
    u32 tagSlot = 0;
    s64 assetBytes = 0;
};

TEST_F(BinaryFactoryTest, TwoScopesShareOneTerminatedCopyOfTheBytes) {
    AssetScope& a = Top("A");
    AssetScope& b = Top("B");
    std::string text = "vehicleparts.json";
    AssetStorage* inA = factory.LoadNamed(a, AssetName(text.c_str()));
    text = "overwritten by the caller";
    AssetStorage* inB = factory.LoadNamed(b, AssetName("vehicleparts.json"));
    ASSERT_NE(inA, nullptr);
    EXPECT_EQ(inA, inB);
    EXPECT_EQ(inA->name.strName, InternName("vehicleparts.json")) << "the name text outlives the caller's";

    a.Close();
    b.Close();
    ASSERT_EQ(loader.requests.size(), 1u);
    const BlobLoadRequest& request = loader.requests[0]->request;
    EXPECT_STREQ(request.factoryName, "class tavik::BinaryFactory");
    EXPECT_EQ(request.onComplete, 1u);
    // The text is 12 bytes long, so the usage checked below has to grow by 12 + 1 + 16 = 29.
    const std::string json = "{\"parts\":[]}";
    loader.Complete(0, workers, {json});
    loader.requests.clear();
    // One buffer: the blob, its terminator and the link block.
    EXPECT_EQ(GetMemoryUsage(tagSlot), assetBytes + static_cast<s64>(json.size()) + 1 + 16);
    EXPECT_GT(test::RoundsUntilLoaded(a, workers), 0);
    EXPECT_GT(test::RoundsUntilLoaded(b, workers), 0);
    // Reading the data as a C string relies on the added terminator, which the loaded blob does
    // not contain.
    EXPECT_STREQ(static_cast<const char*>(inA->Data()), json.c_str());

    EXPECT_TRUE(test::ReleaseAll(a, workers));
    EXPECT_TRUE(test::ReleaseAll(b, workers));
    EXPECT_EQ(root->NumAssets(), 0u);
    EXPECT_EQ(GetMemoryUsage(tagSlot), assetBytes);
}

TEST_F(BinaryFactoryTest, AFailedLoadGivesANullObjectAndTheScopeStillFinishes) {
    AssetScope& s = Top("Missing");
    AssetStorage* asset = factory.LoadNamed(s, AssetName("missing.json"));
    s.Close();
    {
        // Limited to this block so that it collects just the assertion raised by completing with
        // no blobs.
        test::ExpectAssertions expect;
        loader.Complete(0, workers, {});
        EXPECT_TRUE(expect.Saw("numBlobs"));
    }
    loader.requests.clear();
    EXPECT_GT(test::RoundsUntilLoaded(s, workers), 0);
    EXPECT_EQ(asset->Data(), nullptr);
    EXPECT_TRUE(test::ReleaseAll(s, workers));
    EXPECT_EQ(root->NumAssets(), 0u);
}

}  // namespace
}  // namespace tavik
