/*
 * Fills a GameAppConfig from the words of the command line. One macro list yields both the plain
 * option names and a table that ties each name to a field's address and a parser for its type.
 * ParseCommandLine looks each word up in the table, decides whether the next word is its value,
 * and calls the parser. A parser that refuses a value logs a warning and leaves the field as it
 * was, so earlier settings survive bad input. t_option carries the current option's name to those
 * warnings.
 */
#include "config/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "config/config_texts.h"
#include "config/text_compare.h"
#include "tavik/core/log.h"

namespace tavik {

namespace texts = config_texts;

namespace {

// name, field of GameAppConfig, parser; the order is the table's.
#define TQ_COMMAND_LINE_OPTIONS(X)                                 \
    X("path", blobLoader.rootPath, ParseTextPointer)               \
    X("archive", blobLoader.archive, ParseFlag)                    \
    X("rules", sceneConfig.raceRules.winCondition, ParseGameRules) \
    X("track", sceneConfig.scene, ParseText)                       \
    X("scene", sceneConfig.scene, ParseText)                       \
    X("cars", sceneConfig.cars, ParseText)                         \
    X("delayHax", delayHax, ParseFlag)                             \
    X("nosteam", nosteam, ParseFlag)                               \
    X("analytics", analytics, ParseFlag)                           \
    X("vr", vr, ParseVrBackEnd)                                    \
    X("vsync", vsync, ParseFlag)                                   \
    X("integrated", integrated, ParseChoice)                       \
    X("motion", motion, ParseMotionMode)                           \
    X("mode", window.mode, ParseWindowMode)                        \
    X("width", window.width, ParseInteger)                         \
    X("height", window.height, ParseInteger)                       \
    X("hdr", gpu.hdr, ParseInteger)                                \
    X("gpudebug", gpu.debug, ParseFlag)                            \
    X("gpuprofile", gpu.profile, ParseFlag)                        \
    X("gpuextensions", gpu.extensions, ParseFlag)                  \
    X("gpureference", gpu.reference, ParseFlag)                    \
    X("featurelevel", gpu.maxFeatureLevel, ParseFeatureLevel)      \
    X("zpp", render.zpp, ParseFlag)                                \
    X("oit", render.oit, ParseInteger)                             \
    X("bloom", render.bloom, ParseInteger)                         \
    X("ssao", render.ssao, ParseInteger)                           \
    X("cas", render.cas, ParseInteger)                             \
    X("taa", render.taa, ParseInteger)                             \
    X("motionblur", render.motionBlur, ParseInteger)               \
    X("msaa", render.msaa, ParseInteger)                           \
    X("msaahdr", render.msaahdr, ParseInteger)                     \
    X("shadowsize", render.shadowSize, ParseInteger)               \
    X("cascades", render.cascades, ParseInteger)                   \
    X("smaa", render.smaa, ParseInteger)                           \
    X("maxtexturesize", maxtexturesize, ParseInteger)              \
    X("maxanisotropy", maxanisotropy, ParseInteger)                \
    X("vrresscale", vrresscale, ParseReal)                         \
    X("vrhands", vrhands, ParseFlag)                               \
    X("psowarming", psowarming, ParseInteger)                      \
    X("drawevery", drawevery, ParseDrawInterval)                   \
    X("tilde", tilde, ParseInteger)                                \
    X("log", log, ParseInteger)                                    \
    X("comparison", comparison, ParseFlag)                         \
    X("comp", comp, ParseText)                                     \
    X("tutorial", tutorial, ParseFlag)                             \
    X("arcade", arcade, ParseFlag)                                 \
    X("expoloadout", expoloadout, ParseFlag)                       \
    X("tuning", tuning, ParseFlag)                                 \
    X("blink", blink, ParseTextPointer)                            \
    X("audiocapture", audiocapture, ParseTextPointer)              \
    X("launcher", launcher, ParseFlag)                             \
    X("version", version, ParseFlag)                               \
    X("pxthreads", pxthreads, ParseFlag)                           \
    X("thumbgen", thumbgen, ParseBigInteger)                       \
    X("web", web, ParsePort)                                       \
    X("ip", ip, ParseText)

#define TQ_OPTION_NAME(name, field, parser) name,
// The names come from the same list as the table, so a word can be recognized without a
// configuration to bind to.
constexpr const char* kOptionNames[] = {TQ_COMMAND_LINE_OPTIONS(TQ_OPTION_NAME)};
#undef TQ_OPTION_NAME
// BuildCommandLineOptions writes one entry per row with no bounds check, so a new row needs the
// count raised with it.
static_assert(std::size(kOptionNames) == kNumCommandLineOptions);

template <class T, bool (*Parse)(T*, const char*)>
bool ParseField(void* field, const char* value) {
    // The cast back is valid because Option stored a pointer of this same type T in the entry.
    return Parse(static_cast<T*>(field), value);
}

template <class T, bool (*Parse)(T*, const char*)>
CommandLineOption Option(const char* name, T* field) {
    // Field type and parser are both template arguments, so a row that pairs a field with a parser
    // for another type does not compile.
    return {name, field, &ParseField<T, Parse>};
}

// The option whose parser is running, for its log lines.
thread_local const char* t_option = "?";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class ReadResult { Ok, OutOfRange, NotANumber };

// Leading blanks, an optional sign, the digits up to the first other
// character. A text without digits is no number; a value outside min..max
// is out of range.
ReadResult ReadInteger(const char* text, s64 min, s64 max, s64* out) {
    while (IsBlank(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (!IsDigit(*text)) return ReadResult::NotANumber;
    // The largest magnitude the sign allows: none below 0 for a lower bound of 0 or more.
    const u64 limit = negative ? (min < 0 ? u64(0) - static_cast<u64>(min) : 0) : static_cast<u64>(max);
    // Gathered unsigned, because the magnitude of the lowest s64, 2^63, fits u64 but not s64.
    u64 magnitude = 0;
    for (; IsDigit(*text); ++text) {
        const u32 digit = static_cast<u32>(*text - '0');
        // Tested before the multiplication, so magnitude cannot wrap. For a port the limit is
        // 65535: after 6553 a final 5 passes and a 6 is out of range. For a negative number in an
        // unsigned field the limit is 0, so "-0" passes and "-1" does not.
        if (magnitude > limit / 10 || (magnitude == limit / 10 && digit > limit % 10)) return ReadResult::OutOfRange;
        magnitude = magnitude * 10 + digit;
    }
    const s64 value = negative ? static_cast<s64>(u64(0) - magnitude) : static_cast<s64>(magnitude);
    // The digits' bound holds off overflow; a lower bound above 0 is met here.
    if (value < min) return ReadResult::OutOfRange;
    *out = value;
    return ReadResult::Ok;
}

// One WARN for a value that is no number or does not fit.
bool Rejected(ReadResult result, const char* value) {
    // True means refused and already logged; callers then return before they write their field.
    if (result == ReadResult::Ok) return false;
    tqLogWarn(texts::kCommandLineChannel, result == ReadResult::NotANumber ? texts::kNotANumber : texts::kOutOfRange,
              value, t_option);
    return true;
}

template <class T>
bool ParseRanged(T* field, const char* value) {
    // Read at full width against the bounds of the field's own type, so the narrowing below loses
    // nothing. A u16 field takes 0 to 65535.
    s64 v = 0;
    if (Rejected(ReadInteger(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), &v), value))
        return false;
    *field = static_cast<T>(v);
    return true;
}

// A dash and a letter: the shape of an option name, not of a negative number.
bool LooksLikeOption(const char* text) {
    // An empty text stops at text[0], so nothing past its end is read. "-motion" gives 'm' and
    // counts as an option, "-5" gives '5' and does not.
    const char c = text[0] == '-' ? text[1] : 0;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool Unknown(const char* what, const char* value) {
    tqLogWarn(texts::kCommandLineChannel, texts::kUnknownValue, what, value, t_option);
    // False lets a parser return this call directly as its own failure.
    return false;
}

}  // namespace

bool IsDashedOptionName(const char* text) {
    // The dash is required: "-vr" is an option name here but "vr" is not, so a bare name can still
    // be the value of the option before it.
    if (!text || text[0] != '-') return false;
    for (const char* name : kOptionNames)
        if (EqualsIgnoringCase(text + 1, name)) return true;
    return false;
}

void BuildCommandLineOptions(GameAppConfig& c, CommandLineOptions& table) {
// decltype takes the field's type from GameAppConfig, so the list need not repeat it. The entries
// keep addresses inside c, so c must stay in place while the table is in use.
#define TQ_OPTION_ENTRY(name, field, parser) \
    table[i++] = Option<std::remove_reference_t<decltype(c.field)>, parser>(name, &c.field);
    u32 i = 0;
    TQ_COMMAND_LINE_OPTIONS(TQ_OPTION_ENTRY)
#undef TQ_OPTION_ENTRY
}

// The configuration parameter is unnamed because the fields are reached through the table's
// pointers; the table must have been built for the configuration to be filled.
void ParseCommandLine(GameAppConfig&, const CommandLineOption* table, u32 count, int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        const char* bare = arg[0] == '-' ? arg + 1 : arg;
        const CommandLineOption* match = nullptr;
        // Stops at the first name that fits, with or without the dash. "track" and "scene" are
        // separate entries for one field, so the later of them on the command line wins.
        for (u32 o = 0; o < count && !match; ++o)
            if (EqualsIgnoringCase(arg, table[o].name) || (arg != bare && EqualsIgnoringCase(bare, table[o].name)))
                match = &table[o];
        if (!match) {
            // The program's path lands here too; a dashed word was meant as an option.
            if (LooksLikeOption(arg))
                tqLogWarn(texts::kCommandLineChannel, texts::kIgnoringParameter, arg);
            else
                tqLogInfo(texts::kCommandLineChannel, texts::kIgnoringParameter, arg);
            // Skips this word alone. In "-foo 3" the 3 is then looked up as an option itself and
            // reported as ignored too.
            continue;
        }
        // What an option gets when no value follows: in "-vsync -vr" both receive "1", which turns
        // vsync on and chooses the Auto back end for vr.
        const char* value = "1";
        // A dashed word that is no known name still counts as a value, which lets "-5" through. An
        // undashed name is a value as well: "vsync vr" gives vsync the text "vr", and vr is not
        // parsed as an option.
        if (i + 1 < argc && argv[i + 1] && !IsDashedOptionName(argv[i + 1])) {
            // Advances i as well, so the value is not looked up as an option on the next pass.
            value = argv[++i];
            if (LooksLikeOption(value)) tqLogWarn(texts::kCommandLineChannel, texts::kDashedValue, value, match->name);
        }
        t_option = match->name;
        // The result is not needed: a refused value has been logged and the field keeps what it
        // held.
        match->parse(match->field, value);
        t_option = "?";
    }
}

void ParseCommandLine(GameAppConfig& config, int argc, const char* const* argv) {
    // The table lives just for this call; what remains afterwards is in config.
    CommandLineOptions table;
    BuildCommandLineOptions(config, table);
    ParseCommandLine(config, table, kNumCommandLineOptions, argc, argv);
}

bool ParseFlag(bool* field, const char* value) {
    // Beyond the two words, the first character decides: "0" and "01" are false, while "1", "no"
    // and an empty text are true. No value is refused.
    if (EqualsIgnoringCase(value, "false"))
        *field = false;
    else if (EqualsIgnoringCase(value, "true"))
        *field = true;
    else
        *field = value[0] != '0';
    return true;
}

bool ParseChoice(s32* field, const char* value) {
    // Takes the same texts as a flag but stores a number, so "2" becomes 1.
    bool flag = false;
    ParseFlag(&flag, value);
    *field = flag ? 1 : 0;
    return true;
}

bool ParseInteger(s32* field, const char* value) { return ParseRanged(field, value); }

bool ParseDrawInterval(s32* field, const char* value) {
    // Beyond a frame in a thousand an unwatched run shows nothing to check.
    constexpr s64 kMaxDrawInterval = 1000;
    // The lower bound of 1 refuses zero and negative intervals, and the field then keeps its
    // earlier value.
    s64 v = 0;
    if (Rejected(ReadInteger(value, 1, kMaxDrawInterval, &v), value)) return false;
    *field = s32(v);
    return true;
}
bool ParsePort(u16* field, const char* value) { return ParseRanged(field, value); }
bool ParseBigInteger(s64* field, const char* value) { return ParseRanged(field, value); }

bool ParseReal(float* field, const char* value) {
    // Only the decimal form: strtof alone would also take hex, "inf" and "nan".
    const char* p = value;
    while (IsBlank(*p)) ++p;
    char number[64];
    u32 n = 0;
    auto take = [&](bool ok) {
        // Leaves room for the closing zero, so at most 63 characters are kept. The digit loops end
        // when this returns false, and the rest of the text is ignored.
        if (!ok || n + 1 >= sizeof(number)) return false;
        number[n++] = *p++;
        return true;
    };
    if (*p == '-' || *p == '+') take(true);
    u32 digits = 0;
    while (*p >= '0' && *p <= '9' && take(true)) ++digits;
    // Digits count on both sides of the point, so ".5" and "5." are numbers and a lone "." is not.
    if (*p == '.' && take(true))
        while (*p >= '0' && *p <= '9' && take(true)) ++digits;
    if (digits > 0 && (*p == 'e' || *p == 'E')) {
        const char* mark = p;
        const u32 kept = n;
        take(true);
        if (*p == '-' || *p == '+') take(true);
        u32 exponentDigits = 0;
        while (*p >= '0' && *p <= '9' && take(true)) ++exponentDigits;
        // An exponent mark without digits is dropped again: "1.5e" and "1.5e+" both read as 1.5.
        if (exponentDigits == 0) {
            p = mark;
            n = kept;
        }
    }
    number[n] = 0;
    // Rejected returns true for these results, so its negation logs the warning and returns false
    // in one step.
    if (digits == 0) return !Rejected(ReadResult::NotANumber, value);
    const float v = strtof(number, nullptr);
    // "1e99" is well formed but becomes infinity as a float, so it is refused as out of range.
    if (!std::isfinite(v)) return !Rejected(ReadResult::OutOfRange, value);
    *field = v;
    return true;
}

bool ParseText(rde::string* field, const char* value) {
    // Copies the text, so the field does not depend on how long argv lives, unlike
    // ParseTextPointer below.
    field->assign(value);
    return true;
}

// Stores the pointer itself: the field then refers to the argv text, or to the literal "1" when no
// value followed. The argv strings must therefore outlive the use of the field.
bool ParseTextPointer(const char** field, const char* value) {
    *field = value;
    return true;
}

bool ParseWindowMode(WindowMode* field, const char* value) {
    if (EqualsIgnoringCase(value, "Window"))
        *field = WindowMode::Window;
    else if (EqualsIgnoringCase(value, "FullScreen"))
        *field = WindowMode::FullScreen;
    else
        return Unknown("window mode", value);
    return true;
}

bool ParseVrBackEnd(s32* field, const char* value) {
    // Several names may share a back end. "1" is listed because a bare "-vr" arrives as that text,
    // and "0" so that "-vr 0" turns it off.
    static constexpr struct {
        const char* name;
        s32 backEnd;
    } kNames[] = {{"OpenVr", VrBackEnd::OpenVr}, {"SteamVr", VrBackEnd::OpenVr}, {"Oculus", VrBackEnd::Oculus},
                  {"FakeVr", VrBackEnd::FakeVr}, {"Auto", VrBackEnd::Auto},      {"1", VrBackEnd::Auto},
                  {"None", VrBackEnd::None},     {"0", VrBackEnd::None}};
    for (const auto& n : kNames)
        if (EqualsIgnoringCase(value, n.name)) {
            *field = n.backEnd;
            return true;
        }
    return Unknown("vr mode", value);
}

bool ParseMotionMode(s32* field, const char* value) {
    // The position gives the mode: index 0 is SharedMemory and each later name is one higher. The
    // order must therefore match the values of MotionMode.
    static constexpr const char* kNames[] = {"SharedMemory",       "Motum_PipeNoWait", "Motum_PipeLowLatency",
                                             "Motum_SharedMemory", "ForceSeat",        "vJoy_2DOF"};
    for (u32 i = 0; i < std::size(kNames); ++i)
        if (EqualsIgnoringCase(value, kNames[i])) {
            *field = static_cast<s32>(i) + MotionMode::SharedMemory;
            return true;
        }
    // Plain numbers of the modes, as "-motion 2".
    s64 n = 0;
    // The first character must be a digit, so a sign or a leading blank is refused. ReadInteger is
    // called without Rejected, which leaves Unknown to give the one warning.
    if (IsDigit(value[0]) &&
        ReadInteger(value, MotionMode::SharedMemory, MotionMode::vJoy_2DOF, &n) == ReadResult::Ok) {
        *field = static_cast<s32>(n);
        return true;
    }
    return Unknown("motion mode", value);
}

bool ParseGameRules(GameRules* field, const char* value) {
    if (EqualsIgnoringCase(value, "MainMenu"))
        *field = GameRules::MainMenu;
    else if (EqualsIgnoringCase(value, "TimeTrial"))
        *field = GameRules::TimeTrial;
    else
        return Unknown("game rules", value);
    return true;
}

bool ParseFeatureLevel(u32* field, const char* value) {
    // Parsed into a local first, since the field is unsigned and must stay unchanged when the text
    // is no number.
    s32 n = 0;
    if (!ParseInteger(&n, value)) return false;
    // The two decimal digits become the hex digits of the level, and a number between two levels
    // goes up to the next: 25 gives 0x30 and 45 gives 0x50. Anything up to 20, negatives included,
    // gives 0x20, and anything above 51 gives 0x52.
    if (n <= 20)
        *field = 0x20;
    else if (n == 21)
        *field = 0x21;
    else if (n == 22)
        *field = 0x22;
    else if (n <= 30)
        *field = 0x30;
    else if (n == 31)
        *field = 0x31;
    else if (n <= 40)
        *field = 0x40;
    else if (n == 41)
        *field = 0x41;
    else if (n <= 50)
        *field = 0x50;
    else if (n == 51)
        *field = 0x51;
    else
        *field = 0x52;
    return true;
}

}  // namespace tavik
