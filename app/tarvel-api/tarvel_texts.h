#pragma once
// The platform library's own texts, in one place.

namespace tavik {

inline constexpr char kNullAddressText[] = "[Null address]";

inline constexpr char kConfigureNullText[] = "Called ConfigureGlobal with a null pointer!";
inline constexpr char kConfigureTwiceText[] = "Called ConfigureGlobal more than once!";
inline constexpr char kLinkProtocolVersionFailedText[] = "SendMessageSync failed GetProtocolVersion";

// The library's log, in its own folder of the application-data folder.
inline constexpr char kLibraryLogFolder[] = "Tarvel";
inline constexpr char kLibraryLogFile[] = "tarvel_log.txt";

}  // namespace tavik
