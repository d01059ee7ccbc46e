// launch.json: "vr", "vrResScale", "vsync" and "arcade", in that order.
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "config/config_texts.h"
#include "core/os/os_file.h"
#include "launcher/launcher.h"
#include "rapidjson/document.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/json_writer.h"
#include "tavik/core/log.h"

namespace tavik {

namespace texts = config_texts;

namespace {

// A launch.json is a few lines; anything far larger is not one.
constexpr u64 kMaxFileSize = 64 * 1024;
// The same range as the slider on the options page; change both together.
constexpr float kMinResScale = 0.5f;
constexpr float kMaxResScale = 2.0f;

// Each member is taken on its own: one that is missing or of the wrong type leaves its setting as
// it was. The root must already be known to be an object, because FindMember requires one.
void Apply(const rapidjson::Value& root, GameAppConfig& config) {
    auto member = [&](const char* name) -> const rapidjson::Value* {
        const auto it = root.FindMember(name);
        return it == root.MemberEnd() ? nullptr : &it->value;
    };
    if (const rapidjson::Value* vr = member("vr")) {
        if (vr->IsInt64()) {
            const s64 v = vr->GetInt64();
            constexpr s64 kLast = VrBackEnd::FakeVr;
            // Clamped while still 64 bits wide, so the cast cannot wrap: -3 becomes 0, and a huge
            // value becomes the last back end.
            config.vr = static_cast<s32>(v < 0 ? 0 : v > kLast ? kLast : v);
        } else if (vr->IsUint64()) {
            // Reached by numbers too large for a signed 64-bit integer, which get the same upper
            // limit.
            config.vr = VrBackEnd::FakeVr;
        }
    }
    if (const rapidjson::Value* scale = member("vrResScale"); scale && scale->IsNumber()) {
        const double v = scale->GetDouble();
        // NaN would fail both comparisons below and be stored as it is.
        if (!std::isnan(v))
            config.vrresscale = static_cast<float>(v < kMinResScale   ? kMinResScale
                                                   : v > kMaxResScale ? kMaxResScale
                                                                      : v);
    }
    if (const rapidjson::Value* vsync = member("vsync"); vsync && vsync->IsBool()) config.vsync = vsync->GetBool();
    if (const rapidjson::Value* arcade = member("arcade"); arcade && arcade->IsBool())
        config.arcade = arcade->GetBool();
}

}  // namespace

void GetLaunchSettingsPath(char (&path)[4096]) {
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    // No separator is added, so the folder has to end in one.
    snprintf(path, sizeof(path), "%slaunch.json", folder);
}

void LoadLaunchSettings(GameAppConfig& config) {
    char path[4096];
    GetLaunchSettingsPath(path);
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    if (!file) {
        // A missing file is the normal first start and stays silent; other errors are logged.
        if (error != ENOENT) tqLogInfo(texts::kLauncherChannel, texts::kUnreadable, path, os::FileErrorText(error));
        return;
    }
    u64 size = 0;
    LocalScope<4096> local("local");
    char* text = nullptr;
    s64 read = -1;
    if (!os::GetFileSize(file, &size, &error)) {
    } else if (size > kMaxFileSize) {
        // read stays -1 here and when the size cannot be had, so each of these failures ends in
        // the one log call below.
        error = EFBIG;
    } else {
        // One byte more than the file, for the terminator written below.
        text = static_cast<char*>(local->Alloc(size + 1, 1));
        read = os::ReadFileAt(file, text, size, 0, &error);
    }
    os::CloseFile(file);
    if (read < 0 || static_cast<u64>(read) != size) {
        // A short read sets no error of its own, so it is reported as an I/O error.
        if (read >= 0) error = EIO;
        tqLogInfo(texts::kLauncherChannel, texts::kUnreadable, path, os::FileErrorText(error));
        return;
    }
    text[size] = 0;

    rapidjson::MemoryPoolAllocator<> allocator(1024);
    rapidjson::Document document(&allocator);
    if (const JsonParseResult parsed = ParseJson(document, text, size, {kMaxFileSize}); !parsed) {
        tqLogInfo(texts::kLauncherChannel, texts::kJsonParseError, path, static_cast<int>(parsed.offset), parsed.error);
        return;
    }
    if (!document.IsObject()) {
        tqLogInfo(texts::kLauncherChannel, texts::kJsonNotObject);
        return;
    }
    // Reached once the whole text has parsed, so a damaged file cannot leave config half changed.
    Apply(document, config);
}

// Values are written as they stand; the limits are applied again on loading.
bool SaveLaunchSettings(const GameAppConfig& config) {
    char path[4096];
    GetLaunchSettingsPath(path);
    JsonWriter writer;
    writer.StartObject();
    writer.Key("vr");
    writer.Int(config.vr);
    writer.Key("vrResScale");
    writer.Float(config.vrresscale, 1.0f);
    writer.Key("vsync");
    writer.Bool(config.vsync);
    writer.Key("arcade");
    writer.Bool(config.arcade);
    writer.EndObject();
    s32 error = 0;
    if (!writer.Save(path, &error)) {
        tqLogInfo(texts::kLauncherChannel, texts::kUnableToWrite, path);
        return false;
    }
    return true;
}

}  // namespace tavik
