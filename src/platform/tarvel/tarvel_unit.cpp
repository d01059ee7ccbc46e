// The platform glue's globals, made before main in this order: the lock, the
// binding, the memory tag. Exit runs their teardown the other way round, so
// the library is released before its lock is checked.
#include "tavik/platform/tarvel.h"

namespace tavik {

constinit Futex g_tarvelLock;

namespace {
const bool s_tarvelBound = (BindTarvelApi(), true);
const MemoryTag s_tarvelApiTag = RegisterMemoryTag("TarvelApi");
}  // namespace

MemoryTag TarvelApiMemoryTag() { return s_tarvelApiTag; }

}  // namespace tavik
