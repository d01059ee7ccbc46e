#pragma once
// The vehicle editor's name prompt: a modal on the minimal developer GUI in
// which the player names a vehicle, or discards an unnamed one.
//
// Threads: SetActive and Update in the hub's update, which holds the
// calling worker's GUI frame.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class VehicleParts;

enum class NameInputResult : s32 { Inactive = 0, Open = 1, Accepted = 2, Cancelled = 3, Discarded = 4 };

class VehicleEditorNameInput {
public:
    enum State : s32 { kInactive = 0, kOpen = 1, kForbiddenCharacter = 2, kNotUnique = 3 };
    static constexpr u32 kNameSize = 20;  // the terminator included
    static constexpr const char* kPopup = "Vehicle Name";

    VehicleEditorNameInput() = default;
    VehicleEditorNameInput(const VehicleEditorNameInput&) = delete;
    VehicleEditorNameInput& operator=(const VehicleEditorNameInput&) = delete;

    // Opens on the next Update with name in the field; a longer name is cut
    // to the field's room.
    void SetActive(const char* name, bool discardOption, bool rename);
    NameInputResult Update(const VehicleParts* parts);
    bool IsActive() const { return m_state != kInactive; }
    const char* Name() const { return m_name; }

    rde::string m_initialName;
    char m_name[kNameSize] = {};
    s32 m_state = kInactive;
    bool m_discardOption = false;
    bool m_rename = false;
    bool m_openRequest = false;
};

// Characters the saved vehicle data cannot hold in a name.
bool VehicleNameHasForbiddenCharacter(const char* name);

}  // namespace tavik
