// Launch URLs come from any web page: only player options are taken from
// them, always as name/value pairs, so no value can turn into an option.
#include <cstring>

#include "config/command_line.h"
#include "config/config_texts.h"
#include "config/text_compare.h"
#include "core/os/os.h"
#include "core/os/os_file.h"
#include "core/os/os_module.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"

namespace tavik {

namespace texts = config_texts;

namespace {

constexpr const char* kSchemes[] = {"lanewise://", "mervanesim://", "vrenna://"};
constexpr const char* kPlayerOptions[] = {"track",      "scene", "cars", "rules", "arcade", "vr",
                                          "vrresscale", "vsync", "mode", "width", "height"};

char s_one[] = "1";

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool IsPlayerOption(const char* name) {
    const char* bare = name[0] == '-' ? name + 1 : name;
    for (const char* option : kPlayerOptions)
        if (EqualsIgnoringCase(bare, option)) return true;
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" becomes its byte and '+' a blank, in place. False for "%00": the
// text would end early and hide the rest from every check.
bool DecodeInPlace(char* text) {
    char* out = text;
    for (const char* in = text; *in; ++in) {
        if (in[0] == '%' && HexValue(in[1]) >= 0 && HexValue(in[2]) >= 0) {
            const char byte = static_cast<char>(HexValue(in[1]) * 16 + HexValue(in[2]));
            if (byte == 0) return false;
            *out++ = byte;
            in += 2;
        } else {
            *out++ = *in == '+' ? ' ' : *in;
        }
    }
    *out = 0;
    return true;
}

bool IsSeparator(char c) { return c == '?' || c == '=' || c == '&'; }

// The program's own folder, as the OS names it: a desktop entry's launch
// gives argv[0] without a folder, or a symbolic link's. Else the program
// path without its last part; '/' and '\' both separate.
void ChangeToProgramFolder(const char* program) {
    char own[4096];
    s32 error = 0;
    if (os::GetExecutableFolder(own, sizeof own)) {
        if (!os::SetCurrentFolder(own, &error))
            tqLogWarn(texts::kCommandLineChannel, texts::kUrlFolderFailed, own, os::FileErrorText(error));
        return;
    }
    const char* cut = nullptr;
    for (const char* p = program; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p;
    if (!cut) return;  // no folder named: stay where we are
    char folder[4096];
    const size_t length = cut == program ? 1 : static_cast<size_t>(cut - program);
    if (length >= sizeof(folder)) {
        tqLogWarn(texts::kCommandLineChannel, texts::kUrlFolderTooLong);
        return;
    }
    memcpy(folder, program, length);
    folder[length] = 0;
    if (!os::SetCurrentFolder(folder, &error))
        tqLogWarn(texts::kCommandLineChannel, texts::kUrlFolderFailed, folder, os::FileErrorText(error));
}

}  // namespace

LaunchUrlArguments ParseLaunchUrl(int* argc, char*** argv) {
    LaunchUrlArguments result;
    if (*argc != 2 || !(*argv)[0] || !(*argv)[1]) return result;
    char* url = (*argv)[1];
    bool known = false;
    for (const char* scheme : kSchemes) known = known || StartsWith(url, scheme);
    if (!known) return result;

    result.launched = true;
    if (!os::IsDebuggerAttached()) ChangeToProgramFolder((*argv)[0]);

    if (!DecodeInPlace(url)) {
        tqLogError(texts::kCommandLineChannel, texts::kUrlNulByte);
        *argc = 0;
        return result;
    }
    u32 separators = 0;
    for (const char* p = url; *p; ++p) separators += IsSeparator(*p);
    // Each separator starts one token; a name may need its "1" as well.
    result.array = static_cast<char**>(AlignedMalloc((2 * separators + 1) * sizeof(char*), 8, MemoryTag(0)));
    int count = 0;
    char* name = nullptr;  // the pending name, kept or dropped with its value
    bool keep = false;
    auto finishName = [&](char* value) {
        if (!name) return;
        if (keep && IsDashedOptionName(value)) {
            tqLogWarn(texts::kCommandLineChannel, texts::kUrlDroppedValue, name);
            keep = false;
        }
        if (keep) {
            result.array[count++] = name;
            result.array[count++] = value;
        }
        name = nullptr;
    };
    // A token is handled once the next separator (or the end) has closed it.
    char* token = nullptr;
    char tokenSeparator = 0;
    for (char* p = url;; ++p) {
        const bool end = *p == 0;
        if (!end && !IsSeparator(*p)) continue;
        const char separator = *p;
        *p = 0;
        if (token && tokenSeparator == '=' && name) {
            finishName(token);
        } else if (token) {
            // A name, or a stray value after one already taken: both start a new entry.
            finishName(s_one);
            name = token;
            keep = tokenSeparator != '=' && IsPlayerOption(token);
            if (!keep) tqLogWarn(texts::kCommandLineChannel, texts::kUrlDroppedOption, token);
        }
        if (end) break;
        token = p + 1;
        tokenSeparator = separator;
    }
    finishName(s_one);
    *argc = count;
    *argv = result.array;
    return result;
}

void FreeLaunchUrlArguments(LaunchUrlArguments& arguments) {
    AlignedFree(arguments.array);
    arguments.array = nullptr;
}

}  // namespace tavik
