#pragma once
// One fuzz input through the proxy settings: the environment reader and the
// proxy list's reading, used by the libFuzzer target and by the corpus
// regression test. Byte 0: bit 0 the https flag; the rest, split at zero
// bytes, gives the values of http_proxy, HTTP_PROXY, https_proxy,
// HTTPS_PROXY, all_proxy, ALL_PROXY, no_proxy and NO_PROXY in turn (a
// missing part leaves the variable unset); the whole rest is also read as
// one proxy list.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik::fuzz {

// False when a result is not made of the input: a list with entries nobody
// set, a chosen proxy that is no part of its list, a log text longer than
// the text it stands for.
bool RunProxyInput(const u8* data, size_t size);

}  // namespace tavik::fuzz
