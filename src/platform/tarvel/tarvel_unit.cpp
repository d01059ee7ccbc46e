// The platform glue's globals, made before main in this order: the lock, then
// the binding. Exit runs their teardown the other way round, so the library
// is released before its lock is checked and before the log closes.
#include "tavik/core/memory_tags.h"
#include "tavik/core/process_order.h"
#include "tavik/platform/tarvel.h"

namespace tavik {

tqPROCESS_STAGE(Platform) constinit Futex g_tarvelLock;

namespace {
struct TarvelApiBinder {
    TarvelApiBinder() { BindTarvelApi(); }
    ~TarvelApiBinder() { UnbindTarvelApi(); }
};
tqPROCESS_STAGE(Platform) const TarvelApiBinder s_tarvelBinder;
}  // namespace

MemoryTag TarvelApiMemoryTag() { return memory_tags::kTarvelApi; }

}  // namespace tavik
