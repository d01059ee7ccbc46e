#pragma once
// What a vehicle asks of the race's audio: a vehicle whose configuration is
// applied is handed to the audio script. The audio system answers it; the
// vehicle holds only this, so it never reaches the audio's own code.
//
// Threads: the Lua state's, as the vehicle's configuration.
namespace tavik {

class LuaState;
class LuaTableReference;

class VehicleAudioHooks {
public:
    // Hands the vehicle to the audio script with its audio configuration:
    // the first call makes the vehicle's script object into vehicleScript,
    // later ones tell it of the new configuration and drop the answer.
    virtual void NewVehicle(LuaState& lua, LuaTableReference& vehicleScript, const char* audioConfig,
                            bool inMenu) = 0;

protected:
    ~VehicleAudioHooks() = default;
};

}  // namespace tavik
