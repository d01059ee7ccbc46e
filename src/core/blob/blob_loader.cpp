// The loader's interface, passed on to its one implementation.
#include "core/blob/blob_loader_dev_posix.h"

namespace tavik {

namespace {
// The cast is unchecked, so each BlobLoader that gets here must really be a BlobLoaderDevPosix.
BlobLoaderDevPosix* Impl(BlobLoader* loader) { return static_cast<BlobLoaderDevPosix*>(loader); }
}  // namespace

// The implementation must declare its own version of each method forwarded here; otherwise the
// call would find the inherited one and recurse without end.
int BlobLoader::Prepare() { return Impl(this)->Prepare(); }
void BlobLoader::Update(internal::ThreadId& t) { Impl(this)->Update(t); }
bool BlobLoader::PushRequest(const QueueItem& item) { return Impl(this)->PushRequest(item); }
bool BlobLoader::CancelRequests(u32 token, u32 (*countOutstanding)(void*), void* user) {
    return Impl(this)->CancelRequests(token, countOutstanding, user);
}
ArrayView<AssetLink> BlobLoader::GetDependencies(Scope& scope, AssetName name) {
    return Impl(this)->GetDependencies(scope, name);
}
bool BlobLoader::HasAsset(AssetName name) { return Impl(this)->HasAsset(name); }
Owner<FilePack> BlobLoader::OpenPack(const char* packName) { return Owner<FilePack>(Impl(this)->OpenPack(packName)); }

}  // namespace tavik
