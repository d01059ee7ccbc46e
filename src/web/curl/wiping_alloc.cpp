// libcurl's allocator: every block is wiped before it goes back to the heap,
// so a reply's secrets (a login's private keys) leave no copy in freed
// memory. Each block carries its size in a header of its own.
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include "tavik/web/curl_api.h"

namespace tavik {
namespace {

constexpr size_t kHeaderBytes = 16;  // keeps malloc's alignment

using FreedHook = void (*)(const void* block, size_t size);
constinit FreedHook s_freedHook = nullptr;

size_t& SizeOf(void* block) {
    return *static_cast<size_t*>(static_cast<void*>(static_cast<char*>(block) - kHeaderBytes));
}

void* WipingMalloc(size_t size) {
    if (size > SIZE_MAX - kHeaderBytes) return nullptr;
    char* raw = static_cast<char*>(malloc(size + kHeaderBytes));
    if (!raw) return nullptr;
    memcpy(raw, &size, sizeof size);
    return raw + kHeaderBytes;
}

void WipingFree(void* block) {
    if (!block) return;
    const size_t size = SizeOf(block);
    if (s_freedHook) s_freedHook(block, size);
    WipeMemory(block, size);
    free(static_cast<char*>(block) - kHeaderBytes);
}

void* WipingRealloc(void* block, size_t size) {
    if (!block) return WipingMalloc(size);
    void* grown = WipingMalloc(size);
    if (!grown) return nullptr;
    const size_t old = SizeOf(block);
    memcpy(grown, block, old < size ? old : size);
    WipingFree(block);
    return grown;
}

char* WipingStrdup(const char* text) {
    const size_t length = strlen(text) + 1;
    void* copy = WipingMalloc(length);
    if (copy) memcpy(copy, text, length);
    return static_cast<char*>(copy);
}

void* WipingCalloc(size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    void* block = WipingMalloc(bytes);
    if (block) memset(block, 0, bytes);
    return block;
}

}  // namespace

void WipeMemory(void* data, u64 size) {
    if (!data || !size) return;
    memset(data, 0, size_t(size));
    // The stores must stay although the block is freed next.
    asm volatile("" : : "r"(data) : "memory");
}

namespace internal {
void SetCurlFreedHookForTest(void (*hook)(const void* block, size_t size)) { s_freedHook = hook; }
}  // namespace internal

s32 InitCurlWithWipingAllocator() {
    return curl_global_init_mem(CURL_GLOBAL_ALL, &WipingMalloc, &WipingFree, &WipingRealloc, &WipingStrdup,
                                &WipingCalloc);
}

}  // namespace tavik
