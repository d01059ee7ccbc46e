/*
 * Runs the name prompt as a small state machine held in m_state. SetActive fills the field and
 * leaves an open request; Update, called frame by frame, opens the modal, draws it and turns keys
 * and buttons into one result. A refused name only changes the state and keeps the prompt open.
 * The other outcomes close it, but m_name keeps its text, so the caller can still read it through
 * Name().
 */
#include "menu/vehicle_editor_name_input.h"

#include <imgui.h>

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/imgui/imgui_lock.h"
#include "vehicle/vehicle_part_queries.h"

namespace tavik {

bool VehicleNameHasForbiddenCharacter(const char* name) { return std::strpbrk(name, "\\,\"/") != nullptr; }

void VehicleEditorNameInput::SetActive(const char* name, bool discardOption, bool rename) {
    tqAssertMsg(!IsActive(), "!IsActive()");
    if (!name) name = "";
    const size_t nameLength = std::strlen(name);
    // Inventory names may be longer than the field: the field keeps what fits.
    tqAssertMsg(nameLength < kNameSize, "nameLength < sizeof( ArraySize_( m_name ).elems )");
    // At most 19 characters stay, so the terminator has room: a 25-character name gives kept = 19.
    // m_initialName keeps the full text for the rename check.
    const size_t kept = nameLength < kNameSize ? nameLength : kNameSize - 1;
    std::memcpy(m_name, name, kept);
    m_name[kept] = '\0';
    m_initialName = name;
    m_state = kOpen;
    m_discardOption = discardOption;
    m_rename = rename;
    m_openRequest = true;
}

NameInputResult VehicleEditorNameInput::Update(const VehicleParts* parts) {
    if (m_state == kInactive) return NameInputResult::Inactive;
    ImGuiLock lock(ImGuiLockMode::ShowsMinimalGui, true);
    if (!lock || !lock.MinimalGui()) return NameInputResult::Open;

    // The popup is opened here and not in SetActive because the ImGui calls need the lock; while
    // that is not granted, the request stays pending.
    if (m_openRequest) {
        ImGui::OpenPopup(kPopup);
        m_openRequest = false;
    }
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        m_state = kInactive;
        return NameInputResult::Cancelled;
    }
    NameInputResult result = NameInputResult::Open;
    ImGui::TextUnformatted("Please enter a name for this vehicle");
    const bool firstFrame = ImGui::IsWindowAppearing();
    if (firstFrame) ImGui::SetKeyboardFocusHere();
    const bool enter = ImGui::InputText("##name", m_name, kNameSize, ImGuiInputTextFlags_EnterReturnsTrue);
    const bool escape = !firstFrame && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // Both texts reflect the last refused attempt: the checks run further down, so a refusal shows
    // from the next frame on.
    if (m_state == kForbiddenCharacter) ImGui::TextUnformatted("Name cannot commas, quotes or slashes");
    if (m_state == kNotUnique) ImGui::TextUnformatted("Name must be unique!");
    const bool ok = ImGui::Button("Ok");
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel");
    bool discard = false;
    if (m_discardOption) {
        ImGui::SameLine();
        discard = ImGui::Button("Discard Vehicle");
    }

    if (discard) {
        result = NameInputResult::Discarded;
    } else if (escape || cancel) {
        result = NameInputResult::Cancelled;
    } else if ((enter || ok) && m_name[0]) {
        // An untouched rename skips the uniqueness test, since the vehicle itself already bears
        // that name.
        const bool unchanged = m_rename && m_initialName == rde::string(m_name);
        if (VehicleNameHasForbiddenCharacter(m_name))
            m_state = kForbiddenCharacter;
        else if (!unchanged && tqVerifyMsg(parts, "vp") && !IsVehicleNameUnique(*parts, m_name))
            m_state = kNotUnique;
        else
            result = NameInputResult::Accepted;
    }
    if (result != NameInputResult::Open) {
        ImGui::CloseCurrentPopup();
        m_state = kInactive;
    }
    ImGui::EndPopup();
    return result;
}

}  // namespace tavik
