/*
 * Stores three vehicle names as one small JSON object and reads them back. Load and Save both take
 * the location from GetPath, which prefers the application-data folder and creates the product
 * folder there. Load goes through size check, read, parse and type check before it touches a
 * member, so a failure at any stage leaves the names as they were. Save builds the text from the
 * members and clears dirty once the write has succeeded.
 */
#include "config/preferences.h"

#include <cerrno>
#include <cstdio>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "rapidjson/document.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/json_writer.h"
#include "tavik/core/log.h"

namespace tavik {

constinit LogSwitch g_preferencesLog("Preferences");

namespace {

constexpr u32 kPreferencesPathMax = 4096;

// A member that must be a string; fixedVehicle may also be missing or null.
bool TakePreferencesString(const rapidjson::Value& root, const char* name, bool optional, rde::string& out) {
    // A null value counts as missing: both empty out, which is success for an optional member and
    // a logged failure for a required one.
    const auto it = root.FindMember(name);
    if (it == root.MemberEnd() || it->value.IsNull()) {
        out.assign("", 0);
        if (optional) return true;
    } else if (it->value.IsString()) {
        out.assign(it->value.GetString(), it->value.GetStringLength());
        return true;
    }
    tqLogWarn(g_preferencesLog.Channel(), "Preferences JSON error: %s is not a string", name);
    return false;
}

}  // namespace

bool Preferences::GetPath(char* out, u32 capacity) {
    char folder[kPreferencesPathMax];
    if (os::GetApplicationDataFolder(folder, sizeof folder)) {
        char product[kPreferencesPathMax];
        const int n = std::snprintf(product, sizeof product, "%s/%s/", folder, kUserFolderName);
        if (n > 0 && n < int(sizeof product) && os::CreateFolders(product)) {
            // snprintf returns the length the whole path needs, so a result equal to capacity
            // already means it was cut: the file name alone has 16 characters and fails with a
            // capacity of 16. A failure here falls through to the user folder.
            const int m = std::snprintf(out, capacity, "%s%s", product, kFileName);
            if (m > 0 && u32(m) < capacity) return true;
        }
    }
    char user[kUserFolderMax];
    GetUserFolder(user);
    const int m = std::snprintf(out, capacity, "%s%s", user, kFileName);
    return m > 0 && u32(m) < capacity;
}

bool Preferences::Load() {
    char path[kPreferencesPathMax];
    if (!GetPath(path, sizeof path)) return false;
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    // A file that cannot be opened, such as one not yet saved, fails without a log line.
    if (!file) return false;
    u64 size = 0;
    LocalScope<4096> local("local");
    char* text = nullptr;
    s64 read = -1;
    // Every outcome must reach the CloseFile below. When the size is unknown or too large, read
    // stays -1 and error tells the reason.
    if (!os::GetFileSize(file, &size, &error)) {
    } else if (size > kMaxFileBytes) {
        error = EFBIG;
    } else {
        text = static_cast<char*>(local->Alloc(size + 1, 1));
        read = os::ReadFileAt(file, text, size, 0, &error);
    }
    os::CloseFile(file);
    if (read < 0 || u64(read) != size) {
        // Fewer bytes than expected, say 200 of 300, is not a failed call, so EIO is set as the
        // reason to log.
        if (read >= 0) error = EIO;
        tqLogWarn(g_preferencesLog.Channel(), "Cannot read preferences file %s: %s", path, os::FileErrorText(error));
        return false;
    }
    text[size] = 0;

    rapidjson::MemoryPoolAllocator<> allocator(1024);
    rapidjson::Document document(&allocator);
    if (const JsonParseResult parsed = ParseJson(document, text, size, {kMaxFileBytes}); !parsed) {
        tqLogWarn(g_preferencesLog.Channel(), "Preferences JSON error in: %s (offset %d) - %s", path,
                  int(parsed.offset), parsed.error);
        return false;
    }
    if (!document.IsObject()) {
        tqLogWarn(g_preferencesLog.Channel(), "Preferences JSON error: Document is not an object");
        return false;
    }
    rde::string built, fixed, preDefined;
    if (!TakePreferencesString(document, "builtVehicle", false, built) ||
        !TakePreferencesString(document, "fixedVehicle", true, fixed) ||
        !TakePreferencesString(document, "preDefinedVehicle", false, preDefined))
        return false;
    builtVehicle = built;
    fixedVehicle = fixed;
    preDefinedVehicle = preDefined;
    return true;
}

bool Preferences::Save() {
    // Zeroed because the failure message prints path even when GetPath has failed.
    char path[kPreferencesPathMax] = {};
    JsonWriter writer;
    writer.StartObject();
    writer.Key("builtVehicle");
    writer.String(builtVehicle.c_str());
    writer.Key("fixedVehicle");
    writer.String(fixedVehicle.c_str());
    writer.Key("preDefinedVehicle");
    writer.String(preDefinedVehicle.c_str());
    writer.EndObject();
    s32 error = 0;
    if (!GetPath(path, sizeof path) || !writer.Save(path, &error)) {
        tqLogInfoIf(g_preferencesLog, "Unable to write preferences file: %s", path);
        return false;
    }
    dirty = false;
    return true;
}

}  // namespace tavik
