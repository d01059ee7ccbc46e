#pragma once
// The sample editor pages' road shared by the editor's own sample test and
// the hub scene's: once the chassis and the wing are on, the other sample
// parts go straight in (the vehicle is then ready to race), the player goes
// back to the root, into "Customise Vehicle" and out of it through the name
// prompt, whose "Ok" takes the offered name. A driver has Frame(button) (one editor frame with the
// button pressed, none by default) and Top() (the top page's name).
#include <gtest/gtest.h>

#include <string>

#include "menu/vehicle_editor_menu.h"
#include "support/imgui_headless.h"
#include "vehicle/vehicle_parts.h"

namespace tavik::test {

// The sample catalogue's part for a body or corner slot name.
inline const VehiclePartDef* SampleSlotPart(const VehicleParts& parts, const char* slot) {
    for (const VehiclePartDef& def : parts.PartDefs()) {
        const char* name = def.m_bodyPartId != CarConfig::BodyPartModel_NumOf ? parts.GetBodyPartName(def.m_bodyPartId)
                                                                              : parts.GetCornerPartName(def.m_cornerPartId);
        if (name && std::string(name) == slot) return &def;
    }
    return nullptr;
}

template <class Driver>
void FinishAndNameSampleVehicle(Driver& d, VehicleEditorMenu& editor, ImGuiHeadless& gui, VehiclePart* vehicle) {
    for (const char* slot :
         {"SwingarmHinge", "Swingarm",     "Hub",        "Rim",     "Tyre",    "AeroMain",    "AeroInner",
          "Kers",          "Boost",        "BodyBottom", "BodyTop", "BodyInt", "BodyGlass",   "EngInner",
          "EngOuter",      "EngConnector", "CapFront",   "CapMid",  "CapBack", "CapConnector"})
        editor.InstallPart(SampleSlotPart(*editor.m_context.parts, slot), true);
    EXPECT_EQ(editor.GetSubState(), VehicleEditorMenu::None) << editor.Message();
    d.Frame(&MenuUserInput::cancel);
    d.Frame(&MenuUserInput::cancel);
    EXPECT_STREQ(d.Top(), "");
    d.Frame(&MenuUserInput::down);
    d.Frame(&MenuUserInput::ok);
    EXPECT_STREQ(d.Top(), VehicleEditorMenu::CustomiseVehicleMenuId);
    d.Frame(&MenuUserInput::cancel);  // unnamed: the name prompt
    EXPECT_TRUE(editor.m_nameInput->IsActive());
    d.Frame();
    gui.Activate(gui.Id(VehicleEditorNameInput::kPopup, {"Ok"}));
    d.Frame();
    EXPECT_STREQ(vehicle->m_name.c_str(), "Custom Vehicle 1");
    EXPECT_STREQ(d.Top(), "");
}

}  // namespace tavik::test
