#pragma once
// One local player's notifications: a short message that lives for a given
// time, scales and fades in, flashes faster and faster in its last seconds
// and fades out; a countdown notification shows its remaining whole seconds
// between its text and a suffix. The model keeps the queue (at most one
// notification) and its timers; the view renders "notifications.rml" into a
// 1920 x 1080 texture and draws the box of "notification1" as a menu quad.
//
// Threads: AddHighPriority and removal on the Lua thread (the race state);
// UpdateQueue in the scene's post-update; ReloadLua on the scene's set-up
// and reload tasks; the view's RenderUi in the HUD's markup pass and
// UpdateScene on the render task. The model and the view share only the
// frame's NotificationsVisual; each ages the notification on its own.
#include "menu/rml_quad.h"
#include "render/menu_renderer.h"
#include "render/render_time.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_context.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class MarkupDrawList;
class Scope;
struct CameraData;
struct GameVisual;
namespace gx {
class GpuDevice;
}

// The notifications' look, from uidata's "NotificationData".
struct NotificationData {
    TVec4<float> sectorColor;        // read, not used here
    float lifeTime = 0.0f;           // read; each notification brings its own
    float scaleInTime = 0.0f;        // seconds
    float startScale = 0.0f;         // at the start of the scale-in
    float fadeInTime = 0.0f;         // seconds
    float fadeOutTime = 0.0f;        // seconds before the end of the life
    float endFlashTimeScale = 0.0f;  // flash speed at the very end
};

// One envelope of the end flash ("NotificationFlash1Data", "...2Data").
struct NotificationFlashData {
    TVec4<float> flashMinRGB;   // emissive colour at the low point
    TVec4<float> flashMaxRGB;   // and at the high point
    float flashMin = 0.0f;      // emissive at the low point
    float flashMax = 0.0f;      // and at the high point
    float flashAttack = 0.0f;   // seconds of rise; >= 0
    float flashSustain = 0.0f;  // seconds at the high point
    float flashDecay = 0.0f;    // seconds of fall
    float flashRelease = 0.0f;  // seconds at the low point
};

// The frame's change of one HUD's notification, in the frame scope; null
// when nothing changed. An empty text hides it.
struct NotificationsVisual {
    static constexpr u32 kTextSize = 256;
    char text[kTextSize];
    float life;
    float lifeTime;
    float endFlashTime;
};

class NotificationsM {
public:
    // The "NotificationsM" INFO lines.
    static inline bool s_log = false;
    static constexpr const char* kCountdownSuffix = " secs";

    struct Notification {
        rde::string text;
        rde::string suffix;  // non-empty: a countdown
        float life = 0.0f;
        float lifeTime = 0.0f;
        float endFlashTime = 0.0f;  // <= 0: no end flash
        s32 id = 0;
        s32 teamId = 0;
        bool highPriority = false;
    };

    // Replaces whatever was queued with a countdown notification; its id.
    s32 AddHighPriority(const char* text, float lifeTime, float endFlashTime, s32 teamId);
    // Erases the first notification with the id; whether there was one.
    bool Remove(s32 id);
    // Drops every notification (the manager's switch-off).
    void Clear();
    // Ages the front by the frame's step and drops the dead: the frame's
    // record when the shown text or state changed, else null.
    NotificationsVisual* UpdateQueue(Scope& frameScope, const GameVisual& visual);

    rde::vector<Notification> m_queue;  // the front is shown
    bool m_dirty = false;
    u32 m_nextId = 1;
    bool m_enabled = true;
};

// What the view draws in a frame, from its timers and the look.
struct NotificationLook {
    float scale = 1.0f;
    s32 alpha = 255;
    bool flashing = false;
    float flashTimeScale = 1.0f;
    float emissive = 1.0f;
    TVec4<float> emissiveRGB{1.0f, 1.0f, 1.0f, 1.0f};
    MenuRendererQuad quad{};
};

class NotificationsV;

class ImGuiNotificationsVWindow final : public ImGuiRMLQuadWindowBase {
public:
    ImGuiNotificationsVWindow(const char* title, NotificationsV* view);
    ~ImGuiNotificationsVWindow() override { Unregister(); }
    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return 64; }  // always auto-resize

    NotificationsV* m_view;
};

class alignas(16) NotificationsV {
public:
    static constexpr u32 kWidth = 1920;
    static constexpr u32 kHeight = 1080;
    // The "NotificationsV" INFO lines.
    static inline bool s_log = false;

    // The developer window "NotificationsV <hud>" in scope.
    NotificationsV(Scope& scope, u32 hudIdx);
    NotificationsV(const NotificationsV&) = delete;
    NotificationsV& operator=(const NotificationsV&) = delete;

    // The context "NotificationsRML" in scope and "notifications.rml".
    void InitializeMarkup(Scope& scope);
    // The texture "NotificationsRML" and a "hologram_menu_unlit" material on
    // it; the material stays -1 without a renderer that has its shaders.
    void InitializeGraphics(gx::GpuDevice& device, MenuRenderer* menu);
    void ReleaseGraphics(gx::GpuDevice& device);
    void DisposeMarkup();

    // A record's text into "notification1" (shown) or its hiding; renders
    // the document when that changed it.
    void RenderUi(Scope& frameScope, MarkupDrawList& list, const NotificationsVisual* visual);
    // Ages the shown notification by dt and works out its quad and glow.
    NotificationLook Advance(double gameTime, float dt, const NotificationData& data,
                             const NotificationFlashData& flash1, const NotificationFlashData& flash2);
    // While one is shown: its quad, with the flash's glow on the material.
    void UpdateScene(const CameraData& camera, const GameVisual& visual, MenuRenderer* menu,
                     const NotificationData& data, const NotificationFlashData& flash1,
                     const NotificationFlashData& flash2);

    MarkupCache m_cache;
    OwnId<TextureId> m_texture;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    float m_rect[4] = {};  // x, y, width, height of "notification1"
    float m_life = 0.0f;
    float m_lifeTime = 0.0f;
    float m_endFlashTime = 0.0f;
    bool m_active = false;
    ImGuiNotificationsVWindow* m_window = nullptr;
    s32 m_material = -1;
};

class Notifications {
public:
    // The view and the model in scope; the look read when there is a script
    // state and uidata (zero until then).
    Notifications(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread,
                  const TaskSection& guiThread, LuaState* lua, const LuaTableReference* uidata, u32 hudIdx);

    // "NotificationData", "NotificationFlash1Data" and
    // "NotificationFlash2Data" of uidata; a missing or failing one reads as
    // zero.
    void ReloadLua(LuaState& lua, const LuaTableReference& uidata);
    void UpdateScene(const CameraData& camera, const GameVisual& visual, MenuRenderer* menu);

    Ptr<NotificationsV> m_view;
    Ptr<NotificationsM> m_model;
    TaskSection m_windowThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    NotificationData notificationData;
    NotificationFlashData notificationFlash1Data;
    NotificationFlashData notificationFlash2Data;
    SceneUpdateRecord m_sceneUpdates;
};

}  // namespace tavik

tqREFLECT(tavik::NotificationData, "struct tavik::NotificationData", tqFIELD(sectorColor), tqFIELD(lifeTime),
          tqFIELD(scaleInTime), tqFIELD(startScale), tqFIELD(fadeInTime), tqFIELD(fadeOutTime),
          tqFIELD(endFlashTimeScale), ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::NotificationFlashData, "struct tavik::NotificationFlashData", tqFIELD(flashMinRGB),
          tqFIELD(flashMaxRGB), tqFIELD(flashMin), tqFIELD(flashMax), tqFIELD(flashAttack), tqFIELD(flashSustain),
          tqFIELD(flashDecay), tqFIELD(flashRelease), ::tavik::bind::LuaExposedWithTable());
