// One easy handle with the game's options, its blocking requests, and the
// callbacks every handle uses. Free of game-side code: the platform client
// library builds it too.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/web/curl_api.h"
#include "web/curl/winhttp_owner.h"

namespace tavik {

namespace {

// URLs also come from replies and redirects: nothing but the web's schemes.
constexpr const char* kAllowedProtocols = "http,https";

// Up to here a reply grows its buffer to exactly what it needs; beyond, the
// buffer doubles, so a large reply costs no quadratic copying, and is cut to
// exactly its size once the transfer ends.
constexpr u64 kExactGrowthLimit = 1ull << 20;

constinit std::atomic<long> s_timeoutMs{kCurlTimeoutMs};
constinit thread_local const Atomic* t_cancel = nullptr;

void TrimResponse(ReallocBuffer& response) {
    if (response.Capacity() > kExactGrowthLimit) response.Trim();
}

// Builds the header list of a request; freed by its destructor.
class HeaderList {
public:
    explicit HeaderList(const char* first) { Add(first); }
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    void Add(const char* line) {
        if (!line) return;
        if (curl_slist* grown = curl_slist_append(m_list, line)) m_list = grown;
    }
    void Add(CurlHeaders lines) {
        for (const char* line : lines) Add(line);
    }
    curl_slist* Get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

// The transfer through the handle's own multi handle, so the thread wakes
// every kCurlCancelPollMs to look at the flag: an easy perform would sit in
// a silent peer's socket wait until its time-out.
CURLcode PerformCancellable(CURL* curl, void*& multiSlot, const Atomic& cancel) {
    if (cancel != 0) return CURLE_ABORTED_BY_CALLBACK;
    if (!multiSlot) multiSlot = curl_multi_init();
    CURLM* multi = static_cast<CURLM*>(multiSlot);
    if (!multi || curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT;
    for (;;) {
        if (cancel != 0) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE || message->easy_handle != curl) continue;
            result = message->data.result;
            done = true;
        }
        if (done || running == 0) break;
        if (curl_multi_poll(multi, nullptr, 0, int(kCurlCancelPollMs), nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

// The options every request ends with, the proxy for url and the transfer.
// The header list ends with the call: the handle must not keep it.
s32 Perform(CURL* curl, void*& multi, u64 replyLimit, const char* url, const HeaderList& list,
            ReallocBuffer& response) {
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.Get());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kCurlMaxRedirects);
    SetupProxyForUrl(curl, url);
    response.SetLimit(replyLimit);
    const Atomic* cancel = t_cancel;
    const CURLcode result = cancel ? PerformCancellable(curl, multi, *cancel) : curl_easy_perform(curl);
    TrimResponse(response);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    return result;
}

}  // namespace

CurlCancelScope::CurlCancelScope(const Atomic& flag) : m_previous(t_cancel) { t_cancel = &flag; }

CurlCancelScope::~CurlCancelScope() { t_cancel = m_previous; }

const Atomic* CurlCancelScope::Current() { return t_cancel; }

namespace internal {
void SetCurlTimeoutMsForTest(long ms) { s_timeoutMs = ms > 0 ? ms : kCurlTimeoutMs; }
}  // namespace internal

ReallocBuffer::~ReallocBuffer() {
    if (!m_data) return;
    if (m_wiping) WipeMemory(m_data, m_capacity);
    AlignedFree(m_data);
}

bool ReallocBuffer::SetCapacity(u64 capacity) {
    if (m_capacity >= capacity) return true;
    return Resize(capacity);
}

bool ReallocBuffer::Trim() { return m_data && m_capacity > m_size + 1 ? Resize(m_size + 1) : true; }

// Exactly this capacity, through the heap's Realloc (which refuses sizes a
// block header cannot hold).
bool ReallocBuffer::Resize(u64 capacity) {
    void* block = nullptr;
    if (m_wiping && m_data) {
        // The heap's Realloc would free the old block as it was.
        block = Realloc(nullptr, capacity);
        if (!tqVerifyMsg(block, "memory")) return false;
        memcpy(block, m_data, m_capacity < capacity ? m_capacity : capacity);
        WipeMemory(m_data, m_capacity);
        AlignedFree(m_data);
    } else {
        block = Realloc(m_data, capacity);
    }
    if (!tqVerifyMsg(block, "memory")) return false;
    m_data = static_cast<u8*>(block);
    m_capacity = capacity;
    if (m_size > capacity) m_size = capacity;
    return true;
}

void ReallocBuffer::Clear() {
    m_size = 0;
    if (m_data && m_capacity) m_data[0] = 0;
}

const char* ContentTypeHeader(ContentType type) {
    switch (type) {
        case ContentType::None:
            return nullptr;
        case ContentType::Json:
            return "Content-Type: application/json";
        case ContentType::Xml:
            return "Content-Type: application/xml";
        case ContentType::FormUrlEncoded:
            return "Content-Type: application/x-www-form-urlencoded";
        case ContentType::Html:
            return "Content-Type: text/html";
    }
    tqAssertMsg(false, "false");
    return nullptr;
}

size_t WriteToReallocBuffer(char* data, size_t size, size_t count, void* buffer) {
    auto* mem = static_cast<ReallocBuffer*>(buffer);
    size_t n = 0;
    // A short count makes libcurl end the transfer with its write error.
    if (!mem || __builtin_mul_overflow(size, count, &n)) return 0;
    const u64 limit = mem->Limit();
    if (n > limit || mem->Size() > limit - n) {
        tqLogWarn("Curl", "Reply over %llu bytes refused", static_cast<unsigned long long>(limit));
        return 0;
    }
    const u64 needed = mem->Size() + n + 1;
    if (mem->Capacity() < needed) {
        u64 capacity = needed;
        if (needed > kExactGrowthLimit && mem->Capacity() * 2 > needed)
            capacity = mem->Capacity() * 2 < limit + 1 ? mem->Capacity() * 2 : limit + 1;
        if (!mem->SetCapacity(capacity)) return 0;
    }
    if (n) memcpy(mem->End(), data, n);
    mem->m_size += n;
    tqAssertMsg(mem->End() < mem->Begin() + mem->Capacity(), "mem->End() < mem->Begin() + mem->Capacity()");
    *mem->End() = 0;
    return n;
}

char* dump(Scope& scope, const char* label, const u8* data, u64 size) {
    constexpr u64 kRow = 32;
    static const char kHex[] = "0123456789abcdef";
    const u64 labelLength = strlen(label);
    const u64 capacity = (size + kRow - 1) / kRow * 111 + labelLength + 2;
    char* text = static_cast<char*>(scope.Alloc(capacity, 1));
    s64 bufferSize = s64(capacity);
    char* out = text;
    auto put = [&](const char* bytes, u64 count) {
        if (bufferSize - s64(count) < 1) {
            bufferSize -= s64(count);
            return;
        }
        memcpy(out, bytes, count);
        out += count;
        bufferSize -= s64(count);
    };
    put(label, labelLength);
    put("\n", 1);
    for (u64 row = 0; row < size; row += kRow) {
        char prefix[16];
        const int n = snprintf(prefix, sizeof(prefix), "0x%08x: ", unsigned(row));
        if (row) put("\n", 1);
        put(prefix, u64(n));
        for (u64 i = 0; i < kRow; ++i) {
            const char hex[2] = {kHex[data[row + i < size ? row + i : 0] >> 4],
                                 kHex[data[row + i < size ? row + i : 0] & 15]};
            put(row + i < size ? hex : "  ", 2);
        }
        put("  ", 2);
        for (u64 i = 0; i < kRow && row + i < size; ++i) {
            const u8 c = data[row + i];
            const char shown = c >= 0x20 && c < 0x80 ? char(c) : '.';
            put(&shown, 1);
        }
    }
    tqAssertMsg(bufferSize >= 1, "bufferSize >= 0");
    if (bufferSize >= 1)
        *out = 0;
    else
        text[capacity - 1] = 0;
    return text;
}

int CurlDebugCallback(void*, int type, char* data, size_t size, void*) {
    static const char* const kLabels[] = {nullptr,        "<= Recv header",   "=> Send header",  "<= Recv data",
                                          "=> Send data", "<= Recv SSL data", "=> Send SSL data"};
    if (type == CURLINFO_TEXT) {
        LocalScope<1024> scope;
        const u64 length = size && data[size - 1] == '\n' ? size - 1 : size;
        char* text = static_cast<char*>(scope->Alloc(length + 1, 1));
        memcpy(text, data, length);
        text[length] = 0;
        tqLogInfoIf(g_curlLog, "== Info: %s", text);
        return 0;
    }
    if (type < 1 || type > 6 || !g_curlLog.On()) return 0;
    LocalScope<1024> scope;
    tqLogInfoIf(g_curlLog, "%s", dump(scope, kLabels[type], reinterpret_cast<const u8*>(data), size));
    return 0;
}

CurlHandle::CurlHandle(bool verbose, long connectTimeoutMs, long transferTimeoutMs) {
    m_curl = curl_easy_init();
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) return;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kCurlUserAgent);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToReallocBuffer);
    if (verbose) {
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &CurlDebugCallback);
    }
    const long standard = s_timeoutMs.load();
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs > 0 ? connectTimeoutMs : standard);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, transferTimeoutMs > 0 ? transferTimeoutMs : standard);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
}

CurlHandle::~CurlHandle() {
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
    m_curl = nullptr;
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_multi = nullptr;
    CollectLeakedCurlHandles();
}

s32 CurlHandle::Post(ReallocBuffer& response, const void* body, u32 size, const char* url, ContentType type,
                     CurlHeaders headers) {
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) return CURLE_FAILED_INIT;
    // Without a type of its own, libcurl would name the body form data:
    // "Content-Type:" with no value takes its line out.
    const char* typeLine = ContentTypeHeader(type);
    HeaderList list(typeLine ? typeLine : "Content-Type:");
    list.Add(headers);
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(size));
    const s32 result = Perform(curl, m_multi, m_replyLimit, url, list, response);
    // The body ends with this call too.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, static_cast<const void*>(nullptr));
    return result;
}

s32 CurlHandle::Get(ReallocBuffer& response, const char* url, CurlHeaders headers) {
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) return CURLE_FAILED_INIT;
    HeaderList list(nullptr);
    list.Add(headers);
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    // GET even on a handle that posted before.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    return Perform(curl, m_multi, m_replyLimit, url, list, response);
}

s32 CurlHandle::Status() const {
    long status = 0;
    if (!m_curl || curl_easy_getinfo(static_cast<CURL*>(m_curl), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    return s32(status);
}

rde::string CurlHandle::Escape(const char* text) {
    rde::string out;
    if (!m_curl || !text) return out;
    if (char* escaped = curl_easy_escape(static_cast<CURL*>(m_curl), text, 0)) {
        out.assign(escaped);
        curl_free(escaped);
    }
    return out;
}

}  // namespace tavik
