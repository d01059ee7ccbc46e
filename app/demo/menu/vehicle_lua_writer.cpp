/*
 * Builds a Lua table as text in memory and then writes it to disk in one step. CreateVehicleLua
 * and the button share one precondition check, then Write settles the path, Format produces the
 * text and the file is touched only after both succeed. Format relies on its constant pieces being
 * appended in a fixed order, since some of them open a table that a later piece closes.
 */
#include "menu/vehicle_lua_writer.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "core/os/os_file.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

constinit LogSwitch g_vehicleLuaWriterLog("VehicleLuaWriter");

namespace {

constexpr const char kHeader[] =
    "return {\n";
// Ends with the opening brace of bodyItems, so the body slots and then kListEnd must follow
// directly.
constexpr const char kFixedLines[] =
    "\thasSeparateCapacitor = false,\n"
    "\tphysics = { [TrackType.Flat] = \"flatTrackPhysics\", [TrackType.Tube] = \"tubeTrackPhysics\", "
    "[TrackType.Mixed] = \"mixedTrackPhysics\", [TrackType.Trick] = \"trickTrackPhysics\", "
    "[TrackType.Sprint] = \"sprintTrackPhysics\" },\n"
    "\tbodyAssets = {},\n"
    "\tcornerAssets = {},\n"
    "\tbodyItems = {";
constexpr const char kListEnd[] = "\t\t\t\t},\n";
constexpr s32 kFirstBodySlot = CarConfig::Wings;

// The first slot of each list sits one tab in, the others five.
const char* SlotIndent(bool first) { return first ? "\t" : "\t\t\t\t\t"; }

void AppendSlot(rde::string& out, bool first, const char* slotName, u32 itemDefId) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s[CarConfig.%s] = %u,\n", SlotIndent(first), slotName, itemDefId);
    // snprintf returns the length the full line needed, even when it was cut, so the count is held
    // to the 127 characters really in the buffer.
    if (n > 0) out.append(line, static_cast<rde::string::size_type>(n < int(sizeof line) ? n : sizeof line - 1));
}

void AppendField(rde::string& out, const char* key, const char* value) {
    out.append("\t");
    out.append(key);
    out.append(" = ");
    AppendLuaQuoted(out, value);
    out.append(",\n");
}

void LogUnableToWrite(const char* path) { tqLogInfoIf(g_vehicleLuaWriterLog, VehicleLuaWriter::kUnableToWrite, path); }

}  // namespace

void AppendLuaQuoted(rde::string& out, const char* text) {
    out.append("\"");
    // Bytes are read unsigned: as signed char, those from 0x80 up would be negative, pass the "<
    // 0x20" test and be escaped as huge numbers. This way UTF-8 text passes through unchanged.
    // Null is written as an empty string.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        switch (*p) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (*p < 0x20 || *p == 0x7f) {
                    // Three digits always, so a digit after it is not read into the escape.
                    char escape[8];
                    // Byte 1 followed by the character 2 gives \0012, whereas \12 would read back
                    // as a newline. The escape takes four characters and a terminator, which fits
                    // the eight.
                    std::snprintf(escape, sizeof escape, "\\%03u", unsigned(*p));
                    out.append(escape);
                } else {
                    const char c = static_cast<char>(*p);
                    out.append(&c, 1);
                }
        }
    }
    out.append("\"");
}

bool VehicleLuaWriter::IsFileNameSafe(const char* name) {
    if (!name || !name[0]) return false;
    // Only the exact names are refused here; "..x" passes, as it is an ordinary file name.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return !std::strpbrk(name, "/\\");
}

bool VehicleLuaWriter::Format(const VehicleParts& parts, VehiclePart* chassis, rde::string& out) {
    // Cleared before the checks, so after a false return out holds either nothing or a partial
    // table and must not be used.
    out = rde::string();
    if (!tqVerifyMsg(chassis, "chassis")) return false;
    if (!tqVerifyMsg(!chassis->m_name.empty(), "!chassis->m_name.empty()")) return false;
    if (!tqVerifyMsg(chassis->m_partDef, "chassis->m_partDef")) return false;

    const VehiclePartDef::PartType& type = chassis->m_partDef->m_type;
    rde::string model = type.m_second;
    if (!type.m_rest.empty()) {
        model.append(" (");
        model.append(type.m_rest.c_str());
        model.append(")");
    }
    out.append(kHeader);
    AppendField(out, "make", type.m_first.c_str());
    AppendField(out, "model", model.c_str());
    AppendField(out, "name", chassis->m_name.c_str());
    out.append(kFixedLines);

    for (s32 slot = kFirstBodySlot; slot < CarConfig::BodyPartModel_NumOf; ++slot) {
        const char* name = parts.GetBodyPartName(slot);
        // The name is looked up before the part, so a slot without a name fails the whole export
        // even when nothing is fitted there.
        if (!name) return false;
        const VehiclePart* part = parts.FindBodyPartOn(chassis, static_cast<CarConfig::BodyPartModel>(slot));
        // Empty slots are left out. The indent follows the slot number, not the first line
        // written; if the first slot is empty, the next entry simply follows the brace, which Lua
        // accepts, as it does the comma after the last entry.
        if (part && part->m_partDef) AppendSlot(out, slot == kFirstBodySlot, name, part->m_partDef->m_itemDefId);
    }
    out.append(kListEnd);
    out.append("\tcornerItems = {");
    for (s32 slot = 0; slot < CarConfig::CornerPartModel_NumOf; ++slot) {
        const char* name = parts.GetCornerPartName(slot);
        if (!name) return false;
        const VehiclePart* part = parts.FindCornerPartOn(chassis, static_cast<CarConfig::CornerPartModel>(slot), 0);
        if (part && part->m_partDef) AppendSlot(out, slot == 0, name, part->m_partDef->m_itemDefId);
    }
    out.append(kListEnd);
    out.append("}");
    return true;
}

bool VehicleLuaWriter::Write(const VehicleParts& parts, VehiclePart* chassis) {
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    const char* name = chassis ? chassis->m_name.c_str() : "";
    char path[kUserFolderMax + 256];
    const int n = std::snprintf(path, sizeof path, "%s%s.lua", folder, name);
    // A null chassis arrives here as an empty name and is refused. A result as long as the buffer
    // or longer means the path was cut, and a cut path would name a different file.
    if (!IsFileNameSafe(name) || n <= 0 || n >= int(sizeof path)) {
        // If snprintf failed, path may hold nothing usable, so the bare name is logged instead.
        LogUnableToWrite(n > 0 ? path : name);
        return false;
    }
    rde::string text;
    if (!Format(parts, chassis, text)) {
        LogUnableToWrite(path);
        return false;
    }
    s32 error = 0;
    if (!os::WriteFileReplacing(path, text.c_str(), text.length(), &error)) {
        LogUnableToWrite(path);
        return false;
    }
    return true;
}

namespace {
// The pointers are tested first because the later terms dereference them.
bool CanCreateVehicleLua(const VehicleParts* vp, const VehiclePart* vehicle) {
    return vp && vehicle && !vehicle->m_name.empty() && vp->IsVehicleReadyToRace(vehicle);
}
}  // namespace

bool CreateVehicleLua(const VehicleParts* vp, VehiclePart* vehicle) {
    if (!CanCreateVehicleLua(vp, vehicle)) return false;
    return VehicleLuaWriter::Write(*vp, vehicle);
}

bool DrawCreateVehicleLuaButton(const VehicleParts* vp, VehiclePart* vehicle) {
    if (!CanCreateVehicleLua(vp, vehicle)) return false;
    // Button is true only in the frame of the click, so the export runs once per press. False
    // therefore covers no button, no press and a failed write alike.
    return ImGui::Button("Create Vehicle Lua") && CreateVehicleLua(vp, vehicle);
}

}  // namespace tavik
