#pragma once
// The controls HUD's icons: for a list of input fields of one control
// context, the icon of the input that drives each field now, else of the
// input configured for it on the device classes in use.
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/input_context.h"
#include "tavik/input/joystick_database.h"
#include "tavik/rde/basic_string.h"

struct lua_State;

namespace tavik {

class Scope;

// What the tracker reads of the game's user inputs. Field names are the
// fields' configuration keys.
class UserInputIconSource {
public:
    static constexpr u32 kContexts = 4;
    using MappingVisitor = void (*)(void* user, const char* fieldName, const InputMapping& mapping);

    // "dev", "vehicle", "menu", "ingameupgrade" for 0..3.
    virtual const char* GetUserInputContextName(u32 context) const = 0;
    virtual ArrayView<const InputField> GetUserInputFields(u32 context) const = 0;
    // The player's input record of the context (header and slots); empty when none.
    virtual ArrayView<const u8> GetContextRecord(u32 player, u32 context) const = 0;
    // The player's configured mappings of the context for one device class, in order.
    virtual void VisitMappings(u32 player, u32 context, InputDeviceClass::Type deviceClass, MappingVisitor visit,
                               void* user) const = 0;

protected:
    ~UserInputIconSource() = default;
};

// Scripts build a tracker in a scope and read its icons each frame; the
// HUD refreshes it before the script draws. The tracker owns its context
// name only: the hashes and icon arrays belong to the construction scope,
// which a copy shares.
class ControlIconTracker {
public:
    // The names are hashed here and not kept.
    ControlIconTracker(Scope& scope, const char* contextName, ArrayView<const char* const> fieldNames);

    // flags: bit 1 << InputDeviceClass of each class in use.
    void Update(const UserInputIconSource& configuration, JoystickDatabase& database, u32 player, u32 flags);
    ArrayView<const ControlIcon> GetIcons() const { return {m_current, m_count}; }

private:
    rde::string m_context;  // a null name tracks nothing, as no context is ""
    u32* m_hashes;
    u32 m_count;
    ControlIcon* m_inUse;
    ControlIcon* m_configured;
    ControlIcon* m_current;
    u32 m_lastFlags = 0;
};

// Script entries, defined with the game's Lua glue: an icon's six fields, and
// a tracker's icons as a table of references.
int LuaControlIconGetParams(lua_State* L);
int LuaControlIconTrackerGetIcons(lua_State* L);

}  // namespace tavik

tqREFLECT(tavik::ControlIcon, "struct tavik::ControlIcon", tqMETHOD_LUA(GetParams, &tavik::LuaControlIconGetParams),
          ::tavik::bind::EnumeratorItem{"None", tavik::ControlIcon::kNone, 0},
          ::tavik::bind::EnumeratorItem{"Image", tavik::ControlIcon::kPicture, 0},
          ::tavik::bind::EnumeratorItem{"Button", tavik::ControlIcon::kNumberedButton, 0},
          ::tavik::bind::EnumeratorItem{"Key", tavik::ControlIcon::kKey, 0},
          ::tavik::bind::EnumeratorItem{"Text", tavik::ControlIcon::kText, 0}, ::tavik::bind::LuaExposedWithTable());
// Scripts pass the names as a sequence of texts, converted for the call only.
tqREFLECT(tavik::ControlIconTracker, "class tavik::ControlIconTracker",
          tqMETHOD_LUA(GetIcons, &tavik::LuaControlIconTrackerGetIcons),
          ::tavik::bind::ConstructorItem<Self, Scope&, const char*, ArrayView<const char* const>>{
              "Scope&, const char*, ArrayData<const char*>"},
          bind::RefuseDefault(), bind::LuaExposed());
