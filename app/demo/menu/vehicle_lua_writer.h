#pragma once
// Exports a vehicle built in the editor as a Lua vehicle definition: its
// names, fixed physics and asset entries and the item definition of every
// part fitted to a body slot and to the slots of wheel corner 0. The file,
// "<name>.lua" in the user folder, is not read back by the program.
#include "tavik/core/log_switch.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class VehicleParts;
struct VehiclePart;

extern LogSwitch g_vehicleLuaWriterLog;  // "VehicleLuaWriter"

class VehicleLuaWriter {
public:
    static constexpr const char* kUnableToWrite = "Unable to write VehicleLuaWriter file: %s";

    // True when the whole file was written. The file is replaced only then:
    // a refused name, a slot without a name or a failed write leaves what
    // was there before.
    static bool Write(const VehicleParts& parts, VehiclePart* chassis);
    // The file's text into out (same rules, without the file).
    static bool Format(const VehicleParts& parts, VehiclePart* chassis, rde::string& out);
    // The name becomes a file name: empty, ".", ".." and names holding a
    // slash or backslash are refused.
    static bool IsFileNameSafe(const char* name);
};

// The editor's export: a named vehicle that is ready to race is written;
// false without the catalogue or such a vehicle.
bool CreateVehicleLua(const VehicleParts* vp, VehiclePart* vehicle);
// The developer window's "Create Vehicle Lua" button, shown only when the
// export can run; whether it was pressed and wrote the file.
bool DrawCreateVehicleLuaButton(const VehicleParts* vp, VehiclePart* vehicle);

// text as a double-quoted Lua string that reads back as the same bytes.
void AppendLuaQuoted(rde::string& out, const char* text);

}  // namespace tavik
