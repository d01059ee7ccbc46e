// Preloaded, stands in for libcurl's allocator set-up: the callbacks a caller
// hands over are dropped, so libcurl allocates with the C library and
// nothing it frees is wiped. Only the secret scan's own test preloads it, to
// show that the scan finds what the wiping removes.
#define _GNU_SOURCE
#include <curl/curl.h>
#include <dlfcn.h>

CURLcode curl_global_init_mem(long flags, curl_malloc_callback m, curl_free_callback f, curl_realloc_callback r,
                              curl_strdup_callback s, curl_calloc_callback c) {
    (void)m, (void)f, (void)r, (void)s, (void)c;
    CURLcode (*init)(long) = (CURLcode(*)(long))dlsym(RTLD_NEXT, "curl_global_init");
    return init ? init(flags) : CURLE_FAILED_INIT;
}
