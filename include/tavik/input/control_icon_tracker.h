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

// A view of a tracker's current icons, as scripts read it. An index outside
// the list asserts and reads as an empty icon.
struct ControlIconList {
    const ControlIcon* icons = nullptr;
    u32 count = 0;

    ArrayView<const ControlIcon> View() const { return {icons, count}; }
    int Count() const { return int(count); }
    int Kind(int index) const { return At(index).kind; }
    const char* Picture(int index) const { return At(index).picture; }
    const char* LitPicture(int index) const { return At(index).litPicture; }
    const char* Text(int index) const { return At(index).text; }
    bool ShowText(int index) const { return At(index).showText; }
    int Number(int index) const { return At(index).number; }

private:
    const ControlIcon& At(int index) const;
};

class ControlIconTracker {
public:
    // Names and icon arrays live in scope.
    ControlIconTracker(Scope& scope, const char* contextName, ArrayView<const char* const> fieldNames);

    // flags: bit 1 << InputDeviceClass of each class in use.
    void Update(const UserInputIconSource& configuration, JoystickDatabase& database, u32 player, u32 flags);
    ControlIconList GetIcons() const { return {m_current, m_count}; }

private:
    const char* m_context;
    u32* m_hashes;
    u32 m_count;
    ControlIcon* m_inUse;
    ControlIcon* m_configured;
    ControlIcon* m_current;
    u32 m_lastFlags = 0;
};

}  // namespace tavik

tqREFLECT(tavik::ControlIconList, "struct tavik::ControlIconList", tqMETHOD(Count), tqMETHOD(Kind), tqMETHOD(Picture),
          tqMETHOD(LitPicture), tqMETHOD(Text), tqMETHOD(ShowText), tqMETHOD(Number), bind::LuaExposed());
tqREFLECT(tavik::ControlIconTracker, "class tavik::ControlIconTracker", tqMETHOD(GetIcons), bind::RefuseDefault(),
          bind::LuaExposed());
