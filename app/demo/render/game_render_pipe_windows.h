#pragma once
// The render pipeline's developer windows: the settings window
// ("GameRenderPipe"), drawn by the pipeline itself, and the "3D View", which
// shows the pipeline's capture and lets a click pick a ground point and a
// drag turn the camera.
//
// Threads: drawn inside the developer-tools frame of the window thread.
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class GameRenderPipe;
class ImGuiLock;
struct AofxParams;
class LuaWriter;

// The ground point last picked in the "3D View", written on the
// developer-tools thread and read by the traffic tools on theirs.
class ViewPick {
public:
    struct Value {
        TVec4<float> point;
        bool valid = false;
    };
    void Set(const TVec4<float>& point);
    void Clear();
    Value Get() const;

private:
    mutable Futex m_lock;
    Value m_value;
};
extern constinit ViewPick g_viewPick;

// The ground point under the image position (u, v) (0..1 from the top left)
// of a view through camera (its transform) with a vertical field of view in
// degrees, on an image of aspect width / height. A ray parallel to the
// ground gives the point one unit behind the camera along it. False, and
// no point, for a camera that cannot be inverted.
bool ViewGroundPick(const Mat4& camera, float fovDegrees, float aspect, float u, float v, TVec4<float>& point);

// The ambient-occlusion settings as the Lua assignment "aofx = {...}".
void WriteAofxLua(const AofxParams& params, LuaWriter& writer);

class ImGuiGameRenderPipeWindow : public ImGuiDeveloperWindow {
public:
    static constexpr float kDefaultSize = 1030.0f;

    // label: the pipeline's name.
    explicit ImGuiGameRenderPipeWindow(const char* label);
    ~ImGuiGameRenderPipeWindow() override { Unregister(); }

    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return 64; }  // always auto-resize
    // The framework draws nothing: the pipeline calls Draw(lock, pipe).
    void Draw() override {}
    // Edits the pipeline's settings in place under the caller's lock.
    void Draw(const ImGuiLock& lock, GameRenderPipe& pipe);

    const char* m_label;
    bool m_drawSplits = false;          // "Draw splits"
    bool m_drawFrustra = false;         // "Draw frustra"
    bool m_freeze = false;              // "Freeze"
    bool m_lowQualitySettings = false;  // "Low Quality Settings"

private:
    void DrawToggles(GameRenderPipe& pipe);
    void DrawAofx(AofxParams& aofx);
    void DrawBloom(GameRenderPipe& pipe);
    void DrawShadows(GameRenderPipe& pipe);
    void DrawAtmosphere();
};

class ImGuiGameViewWindow : public ImGuiDeveloperWindow {
public:
    explicit ImGuiGameViewWindow(GameRenderPipe* pipe);
    ~ImGuiGameViewWindow() override;

    const char* GetCategory(int level) const override;
    const char* GetShortcut() const override { return "\xEF\x80\xBD"; }
    int GetCategoryOrder(int) const override { return 0; }
    int GetItemOrder() const override { return 0; }
    int GetWindowFlags() const override { return 8; }  // no scrollbar
    // Inside the window the framework has begun.
    void Draw() override;

    GameRenderPipe* m_pipe;
    bool m_mouseCaptured = false;
    bool m_dragging = false;
    float m_lastDrag[2] = {0.0f, 0.0f};
};

}  // namespace tavik
