#pragma once
// A vehicle editor over the vehicle-parts fixture: a catalogue whose kinds
// say what fits where, owned parts seeded as inventory items, and, for the
// page tests, a Lua state with the editor's scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/vehicle/vehicle_parts_fixture.h"
#include "lua/lua_support.h"
#include "menu/vehicle_editor_menu.h"
#include "script/game_lua_types.h"
#include "thread/support.h"

namespace tavik::test {

class VehicleEditorFixture : public VehiclePartsFixture {
public:
    enum EditorDef : u32 {
        kRoad = 100,
        kSport = 101,
        kWingA = 200,
        kWingB = 201,  // fits only a "Chassis Sport"
        kTop = 210,
        kHingeDef = 300,
        kPivot = 305,  // a hinge no swingarm fits
        kArm = 301,
        kHubDef = 302,
        kRimDef = 303,
        kTyreDef = 304,
        kOuter = 203,  // an Exterior part
    };

    VehicleEditorFixture() {
        LoadCatalogue("[" + PartJson("100", "Chassis", "Chassis Road", "", "Road") + "," +
                      PartJson("101", "Chassis", "Chassis Sport", "", "Sport", "T") + "," +
                      PartJson("200", "Wings", "Wing", "", "Wing A") + "," +
                      PartJson("201", "Wings", "Wing", "Chassis Sport", "Wing B", "T") + "," +
                      PartJson("210", "BodyTop", "Top", "Chassis") + "," + PartJson("203", "Exterior") + "," +
                      PartJson("300", "SwingarmHinge", "Hinge", "Chassis") + "," +
                      PartJson("305", "SwingarmHinge", "Pivot", "Chassis") + "," +
                      PartJson("301", "Swingarm", "Arm", "Hinge") + "," + PartJson("302", "Hub", "Hub", "Arm") +
                      "," + PartJson("303", "Rim", "Rim", "Hub") + "," + PartJson("304", "Tyre", "Tyre", "Rim") +
                      "]");
    }

    // The editor, made on the first use; with a script when one was run.
    VehicleEditorMenu& Editor() {
        if (!m_editor) {
            VehicleEditorContext context{parts, inventory};
            m_editor = m_editorScope.Get().New<VehicleEditorMenu>(m_editorScope, context, m_lua.get());
            if (m_lua) m_editor->ReloadLuaData(*m_lua);
        }
        return *m_editor;
    }
    void Script(const char* source) {
        m_lua = std::make_unique<LuaState>(nullptr, &m_handler);
        RegisterGameLuaTypes(m_lua->L);
        ASSERT_TRUE(LuaDoString(*m_lua, source, "test")) << source;
    }

    // A named road car with Wing A and one full wheel corner.
    void OwnRoadCar(int chassis, const char* name) {
        Own(kRoad, chassis, 0, name, "standard");
        Own(kWingA, chassis + 1, chassis);
        Own(kHingeDef, chassis + 2, chassis);
        Own(kArm, chassis + 3, chassis + 2);
        Own(kHubDef, chassis + 4, chassis + 3);
        Own(kRimDef, chassis + 5, chassis + 4);
        Own(kTyreDef, chassis + 6, chassis + 5);
    }
    const VehiclePartDef* Def(u32 id) const { return parts->GetPartDef(id); }
    VehiclePart* Car(int id) const { return const_cast<VehiclePart*>(VehicleById(id)); }
    static u32 SlotDef(const VehiclePart* vehicle, u32 slot) {
        const VehiclePart* part = vehicle ? vehicle->Child(slot) : nullptr;
        return part ? part->m_partDef->m_itemDefId : 0;
    }

    // One editor frame; presses given are cleared afterwards.
    void Step(float dt = 0.0f) {
        m_time.dt = dt;
        m_frame = std::make_unique<HeapScope>(1 << 16);
        Editor().Update(*m_frame, m_input, m_time, m_lua.get(), m_visual);
        m_input = MenuUserInput{};
    }
    void Press(InputSlot MenuUserInput::*slot) {
        (m_input.*slot).presses = 1;
        Step();
    }

    ErrorAnswers m_errors;
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> m_lua;
    HeapScope m_editorScope{2 << 20};
    VehicleEditorMenu* m_editor = nullptr;
    std::unique_ptr<HeapScope> m_frame;
    MenuUserInput m_input{};
    FrameTimeSample m_time;
    VehicleEditorMenuVisual m_visual;
};

}  // namespace tavik::test
