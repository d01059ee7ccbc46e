#pragma once
// One local player's popups: message boxes placed around the centre of the
// HUD that fade in, stay until they are removed and fade out; each line may
// wait for its own delay and fade in on its own. Only the front of the queue
// shows, the others wait without advancing. The model queues and times them;
// the view writes the front popup's lines into one of two markup quads
// (normal and large) and pulses the size of its "graphic_pulsing" elements.
//
// Threads: Add, AddLine, Remove and the model's Update on the Lua thread (the
// lessons and the scene's post-update); ReloadLua on the scene's set-up and
// reload tasks; the view's RenderMarkup in the HUD's markup pass; UpdateScene
// on the render task. They meet only through the frame's PopupsVisual.
#include "menu/rml_quad_2d.h"
#include "render/render_time.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec2.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class MarkupDrawList;
class MarkupElement;
class MenuRenderer;
class Scope;
struct CameraData;
struct GameVisual;


// The look of one popup size, from uidata's "PopupData".
struct PopupData {
    rde::string rml;                 // the size's document
    u32 width = 0;                   // document and quad, canvas pixels
    u32 height = 0;
    TVec2<float> lowCentre;          // popups without high; offset from the canvas centre, y up
    TVec2<float> highCentre;         // popups with high
    float fadeInTime = 0.0f;         // seconds
    float fadeOutTime = 0.0f;        // seconds, for a removal with fading
    float pulseRate = 0.0f;          // of "graphic_pulsing" sizes; > 0
    float pulseScale = 0.0f;         // smallest pulse size over the full size; in (0, 1)
};

// The frame's popup of one HUD, in the frame scope; null while none queues.
struct PopupsVisual {
    struct PopupVisualString {
        const char* text;  // in the frame scope
        float alpha;
    };
    RMLQuad2DVisual draw;                     // placed by the HUD manager
    ArrayView<const PopupVisualString> lines;  // empty: no lines
    bool large = false;
    bool high = false;
    u8 alpha = 0;  // floor(popup alpha x 255)
    float pulseRate = 0.0f;
    float pulseScale = 0.0f;
};

class PopupsModel {
public:
    static constexpr u32 NUM_SIZES = 2;
    // The "PopupsModel" INFO lines.
    static inline bool s_log = false;

    enum PopupState : s32 { kFadingIn = 0, kShown = 1, kFadingOut = 2 };
    enum LineState : s32 { kWaiting = 0, kLineFadingIn = 1, kLineShown = 2 };

    struct PopupLine {
        s32 state = kWaiting;
        rde::string text;
        float delay = 0.0f;
        float fadeInTime = 0.0f;
        float timer = 0.0f;
        float alpha = 0.0f;
    };
    struct Popup {
        s32 state = kFadingIn;
        bool large = false;
        bool high = false;
        s32 id = 0;
        float alpha = 0.0f;
        rde::vector<PopupLine> lines;
        float fadeInTime = 0.0f;
        float fadeOutTime = -1.0f;  // set by a removal with fading
        float timer = 0.0f;
    };

    // uidata's "PopupData": two records, normal then large. Any other answer
    // is reported and the data read before stays.
    void ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata);

    // A new popup's id (from 1; callers keep -1 for none). A high-priority
    // popup goes in front at once, dropping a front popup that fades out.
    s32 Add(bool large, bool high, bool highPriority, u32 reserve);
    // A line of the first popup with the id; unknown ids and empty texts do
    // nothing.
    void AddLine(s32 id, const char* text, float delay, float fadeInTime);
    // With fading the popup fades out from its current opacity; without, it
    // goes at once.
    void Remove(s32 id, bool fade);
    // Advances the front popup by the frame's step: its record, or null when
    // nothing is queued.
    PopupsVisual* Update(Scope& frameScope, const GameVisual& visual);

    // The data of a size; null before a reload gave it.
    const PopupData* Data(bool large) const;

    ArrayData<PopupData> m_popupData;
    rde::vector<Popup> m_popups;  // the front is shown
    u32 m_nextId = 1;
};

class PopupsView {
public:
    // "PopupData" again, as for the model; the quads are made by the first
    // reload that has both sizes and only renamed and reloaded by the later
    // ones.
    void ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata);
    // The front popup's lines into its quad's "message" and the pulse of its
    // "graphic_pulsing" elements at gameTime; renders the quad when either
    // changed. Nothing without a record.
    void RenderMarkup(Scope& frameScope, MarkupDrawList& list, double gameTime, const PopupsVisual* visual);

    ArrayData<PopupData> m_popupData;
    MarkupCache m_markupCaches[PopupsModel::NUM_SIZES];
    Ptr<RMLQuad2D> m_quads[PopupsModel::NUM_SIZES];  // null until a reload makes them
    // Kept to reuse their buffers.
    rde::string m_message;
    rde::vector<MarkupElement*> m_pulsing;
};

// The message text of the lines: those not at full opacity are wrapped in a
// span of their alpha.
void BuildPopupMessage(ArrayView<const PopupsVisual::PopupVisualString> lines, rde::string& out);

// The HUD manager's placement of a record on the 1920 x 1080 canvas: the
// quad of its size around its centre, its material and opacity.
void PlacePopup(const PopupsView& view, PopupsVisual& record);

class Popups {
public:
    // Builds the view and the model in scope and reads their data when
    // there is a script state and uidata.
    Popups(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread, const TaskSection& guiThread,
           LuaState* lua, const LuaTableReference* uidata);

    void ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata);
    s32 Add(bool large, bool high, bool highPriority, u32 reserve) {
        return m_model->Add(large, high, highPriority, reserve);
    }
    // The record's quad, when there is a record.
    void UpdateScene(const CameraData& camera, MenuRenderer* menu, const PopupsVisual* visual);

    Ptr<PopupsView> m_view;
    Ptr<PopupsModel> m_model;
    TaskSection m_windowThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    SceneUpdateRecord m_sceneUpdates;
};

// PopupData for the scripts.
void RegisterPopupLuaTypes(lua_State* L);

template <>
struct LuaRecord<PopupData> {
    static const bind::TypeBinding& Get();
};

}  // namespace tavik

tqREFLECT(tavik::PopupData, "struct tavik::PopupData", tqFIELD(rml), tqFIELD(width), tqFIELD(height),
          tqFIELD(lowCentre), tqFIELD(highCentre), tqFIELD(fadeInTime), tqFIELD(fadeOutTime), tqFIELD(pulseRate),
          tqFIELD(pulseScale), ::tavik::bind::LuaExposedWithTable());
tqTYPE_NAME((tavik::ArrayData<tavik::PopupData>), "struct tavik::ArrayData<struct tavik::PopupData,0> ");
