/*
 * Turns a JSON array from the game pack into a HeroShotList. LoadHeroCams chooses the file, keeps
 * it open while ParseHeroCams works on its bytes, then closes it. The parse is all or nothing:
 * ReadHeroShot checks an element member by member, and the first failure drops the whole list, so
 * the caller gets either a complete list or null. The reasons go to g_heroCamsLog, and a file that
 * opens but is rejected also raises a warning.
 */
#include "camera/hero_shots.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"

namespace tavik::camera::motion {

constinit LogSwitch g_heroCamsLog("Hero");

HeroShotList::~HeroShotList() {
    // The array comes from AlignedMalloc in ParseHeroCams, so it has to go back through
    // AlignedFree, not delete[].
    if (shots) AlignedFree(shots);
}

namespace {

// RapidJSON keeps its type flags private; the low byte, rebuilt from what it
// answers, is what the messages report.
unsigned HeroTypeFlags(const rapidjson::Value& v) {
    // The integer 5 gives 6 | 0x10 | 0x20 | 0x40 | 0x80 = 246, the number logged when a shot says
    // 5 where 5.0 is needed.
    unsigned flags = unsigned(v.GetType());
    if (v.IsBool()) flags |= 0x08;
    if (v.IsNumber()) flags |= 0x10;
    if (v.IsInt()) flags |= 0x20;
    if (v.IsUint()) flags |= 0x40;
    if (v.IsInt64()) flags |= 0x80;
    return flags;
}

// A double that fits a float; anything else would reach the cameras as
// infinity or NaN.
bool HeroFiniteFloat(double d, float& out) {
    // The test comes after the narrowing because 1e39 is a finite double but lies above the float
    // limit of about 3.4e38. out is written even when the answer is false.
    out = float(d);
    return std::isfinite(out);
}

// FindMember needs an object, which ReadHeroShot guarantees. The pointer returned leads into the
// document and is valid no longer than it.
const rapidjson::Value* HeroMember(const rapidjson::Value& shot, const char* name) {
    const auto member = shot.FindMember(name);
    if (member != shot.MemberEnd()) return &member->value;
    tqLogInfoIf(g_heroCamsLog, "%s not found", name);
    return nullptr;
}

bool ReadHeroVector(const rapidjson::Value& shot, const char* name, TVec4<float>& out) {
    const rapidjson::Value* member = HeroMember(shot, name);
    if (!member) return false;
    const rapidjson::Value& v = *member;
    if (!v.IsArray()) {
        tqLogInfoIf(g_heroCamsLog, "%s is not an array", name);
        return false;
    }
    if (v.Size() != 4) {
        tqLogInfoIf(g_heroCamsLog, "Position doesn't contain 4 elements %d", int(v.Size()));
        return false;
    }
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        // IsDouble looks at how the number was parsed, not at its value: 1.0 passes, while a plain
        // 1 is an integer and rejects the shot.
        if (!v[i].IsDouble()) {
            tqLogInfoIf(g_heroCamsLog, "Vector not all doubles! %u", HeroTypeFlags(v[i]));
            return false;
        }
        if (!HeroFiniteFloat(v[i].GetDouble(), out[i])) return false;
    }
    return true;
}

bool ReadHeroFloat(const rapidjson::Value& shot, const char* name, float& out) {
    const rapidjson::Value* member = HeroMember(shot, name);
    if (!member) return false;
    const rapidjson::Value& v = *member;
    if (!v.IsDouble()) {
        tqLogInfoIf(g_heroCamsLog, "Not a double! %u", HeroTypeFlags(v));
        return false;
    }
    return HeroFiniteFloat(v.GetDouble(), out);
}

bool ReadHeroShot(const rapidjson::Value& element, HeroShot& shot) {
    // Members are looked up by name: anything but an object has none.
    static const rapidjson::Value kNoMembers(rapidjson::kObjectType);
    // An element such as 3 is read as an empty object, so it fails at Position with the usual "not
    // found" line.
    const rapidjson::Value& v = element.IsObject() ? element : kNoMembers;
    struct VectorMember {
        const char* name;
        TVec4<float> HeroShot::*field;
        const char* failure;
    };
    static constexpr VectorMember kVectors[] = {
        {"Position", &HeroShot::Position, "Failed to load Position"},
        {"Offset", &HeroShot::Offset, "Failed to load Offset"},
        {"TargetA", &HeroShot::TargetA, "Failed to load TargetA"},
        {"TargetB", &HeroShot::TargetB, "Failed to load TargetB"},
        {"Up", &HeroShot::Up, "Failed to load Up"},
    };
    // The first vector that fails ends the shot, so the log names one bad member at a time, in
    // table order.
    for (const VectorMember& m : kVectors) {
        if (!ReadHeroVector(v, m.name, shot.*m.field)) {
            tqLogInfoIf(g_heroCamsLog, "%s", m.failure);
            return false;
        }
    }
    if (!ReadHeroFloat(v, "FOV", shot.FOV)) {
        tqLogInfoIf(g_heroCamsLog, "Failed to load FOV");
        return false;
    }
    // The shot's progress is its timer over its duration.
    return ReadHeroFloat(v, "ShotDuration", shot.ShotDuration) && shot.ShotDuration > 0.0f;
}

}  // namespace

HeroShotList* ParseHeroCams(Scope& scope, const char* fileName, const u8* data, u32 size) {
    rapidjson::Document doc;
    if (const JsonParseResult parsed = ParseJson(doc, reinterpret_cast<const char*>(data), size); !parsed) {
        tqLogInfoIf(g_heroCamsLog, "JSON error in: %s (offset %d) - %s", fileName, int(parsed.offset), parsed.error);
        return nullptr;
    }
    if (!doc.IsArray()) {
        tqLogInfoIf(g_heroCamsLog, "Document is not an array");
        return nullptr;
    }
    // An accepted list therefore holds at least one shot.
    if (doc.Empty()) {
        tqLogInfoIf(g_heroCamsLog, "Document array is empty");
        return nullptr;
    }

    HeroShotList* list = scope.New<HeroShotList>();
    const u32 count = doc.Size();
    // This is raw memory, 96 bytes a shot or 288 for three. The first loop constructs the shots
    // before the second reads into them.
    list->shots = static_cast<HeroShot*>(AlignedMalloc(u64(count) * sizeof(HeroShot), 16, GlobalHeapTag()));
    list->count = count;
    for (u32 i = 0; i < count; ++i) new (list->shots + i) HeroShot();
    for (u32 i = 0; i < count; ++i)
        if (!ReadHeroShot(doc[i], list->shots[i])) return nullptr;
    return list;
}

HeroShotList* LoadHeroCams(Scope& scope, FilePack* pack, bool headset) {
    const char* fileName = headset ? kHeroCamsVrFile : kHeroCamsFile;
    const u8* data = nullptr;
    u32 size = 0;
    void* handle = pack ? pack->OpenRead(fileName, &data, &size, false) : nullptr;
    if (!handle) {
        tqLogInfoIf(g_heroCamsLog, "Unable to read hero cams file: %s", fileName);
        return nullptr;
    }
    tqLogInfoIf(g_heroCamsLog, "Loading cams file: %s", fileName);
    HeroShotList* list = ParseHeroCams(scope, fileName, data, size);
    // The bytes are needed until the parse ends. The shots hold copies of the numbers, so the list
    // outlives the open file.
    pack->Close(handle);
    if (!list) tqLogWarn("Hero", "Hero cams file %s rejected; shots are generated", fileName);
    return list;
}

}  // namespace tavik::camera::motion
