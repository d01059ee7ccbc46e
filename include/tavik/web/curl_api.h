#pragma once
// The HTTP library's process-wide set-up, held through
// GlobalInitializer<CurlApiUser>: the first holder initialises libcurl, the
// last one shuts it down. main holds one reference for the whole run.
namespace tavik {

struct CurlApiUser {
    static void Initialize();
    static void Shutdown();
};

}  // namespace tavik
