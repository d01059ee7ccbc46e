#pragma once
// The platform library's own texts, in one place.

namespace tavik {

inline constexpr char kNullAddressText[] = "[Null address]";

inline constexpr char kConfigureNullText[] = "Called ConfigureGlobal with a null pointer!";
inline constexpr char kConfigureTwiceText[] = "Called ConfigureGlobal more than once!";
inline constexpr char kLinkProtocolVersionFailedText[] = "SendMessageSync failed GetProtocolVersion";
inline constexpr char kLinkBootPathFailedText[] = "SendMessageSync failed GetBootProcessPath";
inline constexpr char kLinkBootSigFailedText[] = "SendMessageSync failed GetBootProcessSig";
inline constexpr char kLinkUiPathFailedText[] = "SendMessageSync failed GetUiProcessPath";
inline constexpr char kLinkBootOpenFailedText[] = "Failed open boot process";
inline constexpr char kLinkBootHashText[] = "Boot process invalid hash";
inline constexpr char kLinkGuiNameFailedText[] = "Failed to fetch GUI process name";
inline constexpr char kLinkGuiNameWrongText[] = "Incorrect GUI process name";

// A service's failures, once per spell (the endpoint, then the status or
// libcurl's code and text), and the first answer after them.
inline constexpr char kServiceStatusFailedText[] = "Service %s failed: HTTP status %d; failures are counted until it answers";
inline constexpr char kServiceTransferFailedText[] =
    "Service %s failed: libcurl code %d (%s); failures are counted until it answers";
inline constexpr char kServiceBackText[] = "Service %s answers again; failed requests in the spell: %u";

// An upload that was taken (its export answered 1) and will not go out.
inline constexpr char kUploadUnsentText[] = "An upload to board %s was not sent: %s";
inline constexpr char kUploadNoSessionReason[] = "no session";
inline constexpr char kUploadShutdownReason[] = "the library shut down first";
inline constexpr char kUploadRefusedReason[] = "the service refused every post";

// The library's log, in its own folder of the application-data folder.
inline constexpr char kLibraryLogFolder[] = "Tarvel";
inline constexpr char kLibraryLogFile[] = "tarvel_log.txt";

}  // namespace tavik
