#include "fuzz/web_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/thread/thread.h"
#include "webby/webby.h"

namespace tavik::fuzz {

namespace {

bool Inside(const char* p, const std::vector<char>& buffer, int head) {
    return p && p >= buffer.data() && p < buffer.data() + head;
}

}  // namespace

bool RunWebbyRequestInput(const u8* data, size_t size) {
    // The host's request buffer is 4096 bytes.
    std::vector<char> buffer(data, data + (size > 4096 ? 4096 : size));
    WebbyRequest request = {};
    const int head = WebbyParseRequest(buffer.data(), int(buffer.size()), &request);
    if (head <= 0) return head == 0 || head == -1;
    if (size_t(head) > buffer.size() || request.content_length < 0) return false;
    if (!Inside(request.method, buffer, head) || !Inside(request.uri, buffer, head) ||
        !Inside(request.http_version, buffer, head))
        return false;
    if (request.query_params && !Inside(request.query_params, buffer, head)) return false;
    if (request.header_count < 0 || request.header_count > WEBBY_MAX_HEADERS) return false;
    for (int i = 0; i < request.header_count; ++i)
        if (!Inside(request.headers[i].name, buffer, head) || !Inside(request.headers[i].value, buffer, head))
            return false;
    return true;
}

bool RunWebbyFrameInput(const u8* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        WebbyFrameHeader header = {};
        const int n = WebbyParseFrameHeader(data + at, int(size - at > 0x7FFFFFFF ? 0x7FFFFFFF : size - at), &header);
        if (n == 0 || n == -1) return true;
        if (n < 2 || n > 14 || header.header_size != n || size_t(n) > size - at) return false;
        if ((header.opcode & 8) && (!header.fin || header.payload_length > 125)) return false;
        if (header.payload_length >> 63) return false;
        at += size_t(n);
        at += header.payload_length < size - at ? size_t(header.payload_length) : size - at;
    }
    return true;
}

bool RunRefreshFilesInput(const u8* data, size_t size) {
    // One connection for the whole run, as the game has.
    static LocalScope<4096> scope("fuzz");
    static DevConnectionImpl* dev = scope->New<DevConnectionImpl>();
    // The assembler's message: the bytes and a terminating zero.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const bool accepted = dev->RefreshFiles(text.data(), u32(size), true);
    if (!accepted) return int(dev->m_interrupt) == 0 && dev->m_refreshFiles == nullptr;
    if (int(dev->m_interrupt) != 1) return false;
    for (u32 i = 0; i < dev->m_refreshFileCount; ++i)
        if (!dev->m_refreshFiles[i].strName) return false;
    // Served as the frame loop would, by one worker.
    internal::ThreadId worker{};
    worker.mask = 1;
    worker.poolSize = 1;
    worker.poolMask = 1;
    dev->PerformFrameDebugOperation(worker);
    return int(dev->m_interrupt) == 0 && dev->m_refreshFiles == nullptr;
}

bool IsExpectedRefreshAssertion(const char* expression) { return strcmp(expression, "Fnv32a(strName) == name") == 0; }

}  // namespace tavik::fuzz
