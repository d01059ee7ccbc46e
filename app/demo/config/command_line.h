#pragma once
// Options on the command line ("-name value" or "name value") and launch URLs
// (lanewise://, mervanesim://, vrenna://) whose query carries player options.
// Every option writes one field of GameAppConfig through one value parser;
// the first table entry whose name matches wins.
#include "config/game_app_config.h"
#include "tavik/core/types.h"

namespace tavik {

struct CommandLineOption {
    const char* name;
    void* field;
    bool (*parse)(void* field, const char* value);
};

constexpr u32 kNumCommandLineOptions = 56;
using CommandLineOptions = CommandLineOption[kNumCommandLineOptions];

// The option table over config's fields, in its fixed order.
void BuildCommandLineOptions(GameAppConfig& config, CommandLineOptions& table);
// Whether text is "-" followed by a table name, ignoring case.
bool IsDashedOptionName(const char* text);

// Applies every argument, from the first (the program path included).
void ParseCommandLine(GameAppConfig& config, const CommandLineOption* table, u32 count, int argc,
                      const char* const* argv);
void ParseCommandLine(GameAppConfig& config, int argc, const char* const* argv);

// Value parsers. Each returns false, after a log line, when it rejects the
// value; the field is then unchanged.
bool ParseFlag(bool* field, const char* value);
// A flag that may also be left unset: 1 or 0 once given.
bool ParseChoice(s32* field, const char* value);
bool ParseInteger(s32* field, const char* value);
// 1 to 1000.
bool ParseDrawInterval(s32* field, const char* value);
bool ParsePort(u16* field, const char* value);
bool ParseBigInteger(s64* field, const char* value);
bool ParseReal(float* field, const char* value);
bool ParseText(rde::string* field, const char* value);
bool ParseTextPointer(const char** field, const char* value);
bool ParseWindowMode(WindowMode* field, const char* value);
bool ParseVrBackEnd(s32* field, const char* value);
bool ParseMotionMode(s32* field, const char* value);
bool ParseGameRules(GameRules* field, const char* value);
bool ParseFeatureLevel(u32* field, const char* value);

// The arguments a launch URL replaced; the caller frees them after parsing.
struct LaunchUrlArguments {
    char** array = nullptr;  // engine heap, memory tag 0
    bool launched = false;   // started through a URL: assets come from the archive
};

// With exactly two arguments, the second a launch URL: decodes the URL in
// place, changes to the program's folder (unless a debugger is attached) and
// replaces argc and argv by the URL's player options as name/value pairs.
// Anything else leaves the arguments alone.
LaunchUrlArguments ParseLaunchUrl(int* argc, char*** argv);
void FreeLaunchUrlArguments(LaunchUrlArguments& arguments);

}  // namespace tavik
