#pragma once
// The HTTP library's proxy resolver. On Linux the proxy settings are those
// libcurl itself takes from the environment; the owner keeps its copy of
// them between Init and Shutdown (the HTTP library's first and last user).
// Exit-time clean-up reports an owner that was never shut down.
namespace tavik {

class WinHttpOwner {
public:
    // Opens the resolver and copies the proxy settings; an earlier copy is
    // released first.
    static void Init();
    // Closes the resolver and frees the settings; does nothing when cleared.
    static void Shutdown();
    // The resolver is open or a setting is still held.
    static bool Holds();
    // The settings as read; null when unset.
    static const char* HttpProxy();
    static const char* HttpsProxy();
    static const char* NoProxy();
};

}  // namespace tavik
