/*
 * Draws the developer windows that tune the render pipe while it runs, and the view window that
 * shows its captured image. The pipe editor has no apply step: its widgets write straight into the
 * pipe's settings, its stages and the global atmosphere, where the shadow and bloom code picks
 * them up. The view window turns the mouse into two outputs: a click released without dragging
 * becomes a ground point in g_viewPick, and a drag becomes movement fed to g_freeCameraMouse.
 * Picking relies on the camera published through g_publishedCamera.
 */
#include "render/game_render_pipe_windows.h"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "camera/camera_system.h"
#include "render/smaa_stage.h"
#include "render/aofx.h"
#include "render/atmosphere.h"
#include "render/game_render_pipe.h"
#include "render/motion_blur_stage.h"
#include "render/sharpen_stage.h"
#include "render/tonemap_stage.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_property_grid.h"
#include "tavik/lua/luawriter.h"

namespace tavik {

// constinit has this initialised at compile time, so code running during start-up can use it
// whatever the order of other globals.
constinit ViewPick g_viewPick;

void ViewPick::Set(const TVec4<float>& point) {
    FutexLock lock(m_lock);
    m_value.point = point;
    m_value.valid = true;
}

// The old point stays in place; valid alone tells a reader whether to use it.
void ViewPick::Clear() {
    FutexLock lock(m_lock);
    m_value.valid = false;
}

// Returns a copy made under the lock, so point and valid come from the same state even if another
// thread sets a new pick meanwhile.
ViewPick::Value ViewPick::Get() const {
    FutexLock lock(m_lock);
    return m_value;
}

// Casts a line through image position (u, v), with (0, 0) at the top left, and meets it with the
// plane y = 0. On a false return, point is left untouched.
bool ViewGroundPick(const Mat4& camera, float fovDegrees, float aspect, float u, float v, TVec4<float>& point) {
    // The near and far distances here serve just to build a line; its direction through a pixel
    // depends on the field of view and aspect, so they need not match the game camera's.
    const Mat4 projection = Mat4PerspectiveFov(fovDegrees * 0.017453292519943295f, aspect, 0.01f, 100.0f);
    const Mat4 unproject = InverseMat4(MulMat4(projection, InverseMat4(camera)));
    const TVec4<float> a = TransformVec4(unproject, TVec4<float>{0.0f, 0.0f, 0.0f, 1.0f});
    // The view mirrors x, so the image's left edge is clip x = 1.
    const TVec4<float> b = TransformVec4(unproject, TVec4<float>{1.0f - 2.0f * u, 1.0f - 2.0f * v, 1.0f, 1.0f});
    // A camera that cannot be inverted (none published yet) picks nothing.
    if (a.w == 0.0f || b.w == 0.0f) return false;
    const TVec3<float> pa{a.x / a.w, a.y / a.w, a.z / a.w};
    const TVec3<float> pb{b.x / b.w, b.y / b.w, b.z / b.w};
    TVec3<float> d{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) d = {d.x / length, d.y / length, d.z / length};
    // Solves pa.y + t * d.y = 0: from a height of 10 with d.y = -0.5, t is 20. The threshold keeps
    // a line almost parallel to the ground from dividing by nearly zero.
    const float t = std::fabs(d.y) >= 1.1920929e-7f ? -pa.y / d.y : -1.0f;
    point = {pa.x + d.x * t, pa.y + d.y * t, pa.z + d.z * t, 1.0f};
    return true;
}

void WriteAofxLua(const AofxParams& params, LuaWriter& writer) {
    writer.WriteTable("aofx", &params, bind::TypeOf<AofxParams>());
}

namespace {

// Returns true in a frame where the value changes. min and max limit dragging, but ImGui lets a
// number typed after Ctrl+click go outside them.
bool PipeSlider(const char* label, float* v, float min, float max, const char* format = "%.3f") {
    return ImGui::SliderFloat(label, v, min, max, format);
}

// ImGui needs a bool while the pipe stores bytes, so a copy is edited. The byte is written on a
// click alone, as 0 or 1.
void PipeToggle(const char* label, u8& value) {
    bool on = value != 0;
    if (ImGui::Checkbox(label, &on)) value = on ? 1 : 0;
}

// Three split positions kept in order by their ranges.
void PipeChainedSplits(float (&v)[3], float top, const char* format) {
    // Each slider is bounded by its neighbours' current values: with 0.1, 0.3 and 0.6 the second
    // can be dragged between 0.1 and 0.6. To move all three up, start with the third.
    PipeSlider("1st", &v[0], 0.0f, v[1], format);
    PipeSlider("2nd", &v[1], v[0], v[2], format);
    PipeSlider("3rd", &v[2], v[1], top, format);
}

// The combo stores the index of the chosen name in splitType, so the order here has to match the
// values of the CascadeSettings split types.
constexpr const char* kPipeSplitTypes[] = {"Exponential", "Exponential Reverse", "Linear", "Manual Fractions",
                                           "Manual Meters"};

}  // namespace

ImGuiGameRenderPipeWindow::ImGuiGameRenderPipeWindow(const char* label)
    : ImGuiDeveloperWindow("GameRenderPipe"), m_label(label ? label : "") {}

// Menu path from the outermost level inwards; nullptr marks its end.
const char* ImGuiGameRenderPipeWindow::GetCategory(int level) const {
    if (level == 0) return "Graphics";
    if (level == 1) return "Pipe";
    return nullptr;
}

void ImGuiGameRenderPipeWindow::Draw(const ImGuiLock& lock, GameRenderPipe& pipe) {
    if (!lock) return;
    ImGuiWindow window(lock, *this, 1, kDefaultSize, kDefaultSize);
    if (!window.IsVisible()) return;
    DrawToggles(pipe);
    if (pipe.m_aofx && ImGui::CollapsingHeader("AOFX")) DrawAofx(*pipe.m_aofx);
    DrawBloom(pipe);
    DrawShadows(pipe);
    DrawAtmosphere();
    if (pipe.m_tonemap) pipe.m_tonemap->DrawEditor();
    if (SharpenStage* sharpen = pipe.m_sharpen; sharpen && ImGui::CollapsingHeader("Sharpen")) {
        // ImGui derives widget ids from labels, so the scope keeps common ones such as "Enabled"
        // apart from the same label elsewhere in the window.
        ImGui::PushID("Sharpen");
        ImGui::Checkbox("Enabled", &sharpen->enabled);
        ImGui::Checkbox("Fast", &sharpen->fast);
        ImGui::Checkbox("Better Diagonals", &sharpen->betterDiagonals);
        PipeSlider("Sharpening", &sharpen->sharpening, 0.0f, 1.0f);
        ImGui::PopID();
    }
    if (pipe.m_motionBlur) pipe.m_motionBlur->DrawEditor();
    if (pipe.m_smaa) pipe.m_smaa->DrawEditor();
}

void ImGuiGameRenderPipeWindow::DrawToggles(GameRenderPipe& pipe) {
    if (!ImGui::CollapsingHeader("GameRenderPipe", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::Columns(2);
    // Paired with labels by index, so a new toggle goes into both arrays at the same position.
    u8* const toggles[] = {&pipe.doSky, &pipe.bloom, &pipe.dbgGeo, &pipe.fxaa,
                           &pipe.deferred, &pipe.dof, &pipe.ssr, &pipe.wet};
    const char* const labels[] = {"doSky", "bloom", "dbgGeo", "fxaa", "deferred", "dof", "ssr", "wet"};
    for (size_t i = 0; i < sizeof toggles / sizeof toggles[0]; ++i) {
        PipeToggle(labels[i], *toggles[i]);
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
    ImGui::SliderInt("timeofday", &pipe.timeofday, 0, 10, "%d");
    ImGui::SliderInt("skymode", &pipe.skymode, 0, 10, "%d");
}

void ImGuiGameRenderPipeWindow::DrawAofx(AofxParams& aofx) {
    ImGui::PushID("AOFX");
    const bind::TypeBinding& type = bind::TypeOf<AofxParams>();
    ImGui::BeginPropertyGrid();
    // The first bound member is shown as a plain field and the layers get a tree each, so this
    // depends on the order in which the members of AofxParams are bound.
    if (type.members.Size() > 0) ImGui::PropertyGridFieldEx(&aofx, type.members[0], nullptr, true);
    for (int i = 0; i < 3; ++i)
        ImGui::PropertyGridObjectTree("Layer", &aofx.m_layers[i], bind::TypeOf<AofxLayer>(), true, i);
    ImGui::EndPropertyGrid();

    const ImGuiIO& io = ImGui::GetIO();
    const bool pressed = ImGui::Button("Copy to clipboard");
    constexpr int kKeyC = 67;
    // A duration of exactly 0 holds just in the frame the key goes down, so holding Ctrl+C copies
    // once. The shortcut works while this section is being drawn.
    if (pressed || (io.KeyCtrl && io.KeysDownDuration[kKeyC] == 0.0f)) {
        LuaWriter writer;
        WriteAofxLua(aofx, writer);
        // Kept in a local so the characters behind c_str() outlive the clipboard call.
        const std::string text = writer.Text();
        if (io.SetClipboardTextFn) io.SetClipboardTextFn(io.ClipboardUserData, text.c_str());
    }
    ImGui::PopID();
}

void ImGuiGameRenderPipeWindow::DrawBloom(GameRenderPipe& pipe) {
    if (!ImGui::CollapsingHeader("Bloom")) return;
    ImGui::PushID("Bloom");
    BloomConfig& bloom = pipe.m_bloom;
    PipeSlider("Flares Intensity", &bloom.flaresIntensity, 0.0f, 1.0f);
    PipeSlider("Blurry Flares", &bloom.blurryFlares, 0.0f, 1.0f);
    PipeSlider("Blurry Ring", &bloom.blurryRing, 0.0f, 1.0f);
    PipeSlider("Sharp Ring", &bloom.sharpRing, 0.0f, 1.0f);
    BloomLayer* const layers[3] = {&bloom.layerFull, &bloom.layerHalf, &bloom.layerQuarter};
    s64 cost = 0;
    for (int i = 0; i < 3; ++i) {
        BloomLayer& layer = *layers[i];
        ImGui::PushID(i);
        // Each layer halves both dimensions of the one before, so its cost is divided by 4 per
        // step. The factor 100 keeps two decimals in integer arithmetic: cutoff 9 with 1 repeat in
        // the quarter layer is 4 * 1 * 100 / 16 = 25, shown as 0.25. It is summed ahead of the
        // sliders, so an edit shows in the next frame.
        cost += s64(layer.widthCutoff / 2) * layer.repeats * 100 / (s64(1) << (2 * i));
        ImGui::Text("Layer %d", i + 1);
        ImGui::SliderInt("Repeats", &layer.repeats, 0, 5, "%d");
        ImGui::SliderInt("Width Cutoff", &layer.widthCutoff, 1, 18, "%d");
        PipeSlider("Width 68%", &layer.width68Percent, 0.1f, 18.0f);
        // The 95% and 99.7% widths are two and three times the stored 68% width, not settings of
        // their own. Dragging 99.7% to 9 stores 3, and 95% then reads 6. Writing back on change
        // alone keeps rounding from creeping in.
        float wide = layer.width68Percent * 2.0f;
        if (PipeSlider("Width 95%", &wide, 0.1f, 18.0f)) layer.width68Percent = wide * 0.5f;
        float widest = layer.width68Percent * 3.0f;
        if (PipeSlider("Width 99.7%", &widest, 0.1f, 18.0f)) layer.width68Percent = widest * 0.33333334f;
        PipeSlider("Threshold High", &layer.thresholdHi, 0.0f, 50.0f);
        PipeSlider("Threshold Low", &layer.thresholdLo, 0.0f, 50.0f);
        PipeSlider("Alpha", &layer.alpha, 0.0f, 1.0f);
        ImGui::PopID();
    }
    ImGui::Checkbox("debug view", &bloom.debugView);
    ImGui::Text("Cost: %f", double(cost) * 0.01);
    ImGui::PopID();
}

void ImGuiGameRenderPipeWindow::DrawShadows(GameRenderPipe& pipe) {
    if (!ImGui::CollapsingHeader("Cascaded shadows")) return;
    ImGui::PushID("Cascaded shadows");
    ImGui::Checkbox("Low Quality Settings", &m_lowQualitySettings);
    CascadeSettings& normal = pipe.m_cascades;
    // Exponents, offset, manual splits and bias follow the quality switch through this reference.
    CascadeSettings& edited = m_lowQualitySettings ? pipe.m_cascadesLowQuality : pipe.m_cascades;
    ImGui::Columns(2);
    ImGui::Checkbox("Draw splits", &m_drawSplits);
    ImGui::NextColumn();
    ImGui::Checkbox("Draw frustra", &m_drawFrustra);
    ImGui::NextColumn();
    ImGui::Checkbox("Freeze", &m_freeze);
    ImGui::NextColumn();
    ImGui::Columns(1);
    // The split kind and the distance belong to the normal set in both modes.
    ImGui::Combo("Split type", &normal.splitType, kPipeSplitTypes, 5);
    // Read after the combo, so a new split type shows its own sliders in the same frame. Linear
    // has none and lands in the default.
    switch (normal.splitType) {
        case CascadeSettings::Exponential:
            PipeSlider("Exponent Near", &edited.exponentNear, 0.0f, 10.0f);
            PipeSlider("Exponent Far", &edited.exponentFar, 0.0f, 10.0f);
            PipeSlider("Offset", &edited.offset, -50.0f, 50.0f);
            break;
        case CascadeSettings::ExponentialReverse:
            PipeSlider("Exponent", &edited.exponentNear, 0.0f, 10.0f);
            break;
        case CascadeSettings::ManualFractions:
            PipeChainedSplits(edited.fractions, 1.0f, "%.6f");
            break;
        case CascadeSettings::ManualMeters:
            PipeChainedSplits(edited.distances, 50000.0f, "%.3f");
            break;
        default:
            break;
    }
    // For the linear and both exponential types, 0 lifts the limit and the cascades span the whole
    // frustum.
    PipeSlider("Max shadow distance", &normal.maxDistance, 0.0f, 50000.0f);
    ImGui::TextUnformatted("Bias");
    // While this is on, RenderCascadedShadows recomputes the bias of each cascade it fits from the
    // settings it is given, so edits below do not last for the set in use.
    ImGui::Checkbox("Auto Bias", &edited.autoBias);
    ImGui::Columns(4);
    for (int i = 0; i < 4; ++i) {
        ImGui::PushID(i);
        PipeSlider("##bias", &edited.bias[i], 0.0f, 1.0f);
        ImGui::PopID();
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
    ImGui::PopID();
}

void ImGuiGameRenderPipeWindow::DrawAtmosphere() {
    if (!ImGui::CollapsingHeader("Atmosphere")) return;
    ImGui::PushID("Atmosphere");
    AtmosphereParams& sky = g_atmosphere;
    PipeSlider("Sun Intensity", &sky.sunIntensity, 0.0f, 200.0f);
    PipeSlider("Sun Hack", &sky.sunHack, 0.0f, 2.0f);
    ImGui::Columns(3);
    const char* const rayleigh[3] = {"Rayleigh R", "Rayleigh G", "Rayleigh B"};
    const char* const mie[3] = {"Mie R", "Mie G", "Mie B"};
    for (int i = 0; i < 3; ++i) {
        PipeSlider(rayleigh[i], &sky.rayleigh[i], 0.0f, 500.0f);
        ImGui::NextColumn();
    }
    for (int i = 0; i < 3; ++i) {
        PipeSlider(mie[i], &sky.mie[i], 0.0f, 500.0f);
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
    PipeSlider("Rayleigh Thickness", &sky.rayleighThickness, 0.0f, 20000.0f);
    PipeSlider("Mie Thickness", &sky.mieThickness, 0.0f, 20000.0f);
    // g_sunAngle is in radians and the slider in degrees; 0.15915494 is 1 / (2 * pi), so 1.5708
    // shows as 90. The value is converted back each time the section is drawn, changed or not.
    float degrees = g_sunAngle * 360.0f * 0.15915494f;
    PipeSlider("Sun Angle", &degrees, 0.0f, 180.0f, "%.0f deg");
    g_sunAngle = degrees * 6.2831855f * 0.0027777778f;

    float* const dir = sky.sunDirection;
    const float before[3] = {dir[0], dir[1], dir[2]};
    bool moved = PipeSlider("x", &dir[0], -1.0f, 1.0f);
    // The slider call stands left of ||, because on the right it would be skipped, and vanish for
    // a frame, once an earlier slider had moved.
    moved = PipeSlider("y", &dir[1], -1.0f, 1.0f) || moved;
    moved = PipeSlider("z", &dir[2], -1.0f, 1.0f) || moved;
    if (moved) {
        const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        // Changing one component rescales the others to keep unit length: (1, 1, 0) becomes about
        // (0.707, 0.707, 0).
        for (int i = 0; i < 3; ++i) dir[i] = length > 0.0f ? dir[i] / length : before[i];  // no direction: keep
    }
    ImGui::PopID();
}

ImGuiGameViewWindow::ImGuiGameViewWindow(GameRenderPipe* pipe) : ImGuiDeveloperWindow("3D View"), m_pipe(pipe) {
    SetOpen(true);
}

// Unregisters while the members are still alive, ahead of the base class destructor. The pipe is
// not deleted here, so it belongs to someone else.
ImGuiGameViewWindow::~ImGuiGameViewWindow() { Unregister(); }

const char* ImGuiGameViewWindow::GetCategory(int) const { return "Tools"; }

void ImGuiGameViewWindow::Draw() {
    if (!m_pipe || !m_pipe->m_device) return;
    const gx::TextureInfo info = m_pipe->m_device->GetTextureInfo(m_pipe->m_capture);
    const float tw = float(info.width), th = float(info.height);
    if (tw <= 0.0f || th <= 0.0f) return;  // no capture yet

    // Fit the capture's aspect into the content region.
    const ImVec2 region = ImGui::GetWindowContentRegionMax();
    const ImVec2 cursor = ImGui::GetCursorPos();
    if (region.x <= 0.0f || region.y <= 0.0f) return;
    // Ratio of the region's shape to the capture's. Above 1 the region is too wide and the width
    // shrinks: 1000x500 with a 1920x1080 capture gives 1.125, so the image is about 889 wide and
    // 500 high.
    const float aspect = (region.x / region.y) * (th / tw);
    float iw = region.x, ih = region.y;
    if (aspect > 1.0f) {
        iw = region.x / aspect;
    } else {
        ih = region.y * aspect;
    }
    iw -= cursor.x;
    ih -= cursor.y;
    if (iw <= 0.0f || ih <= 0.0f) return;

    // Bit 16 marks a device texture for the developer-tools renderer.
    const uintptr_t handle = uintptr_t(m_pipe->m_capture.Value()) | 0x10000u;
    ImGui::Image(reinterpret_cast<ImTextureID>(handle), ImVec2(iw, ih), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                 ImVec4(1.0f, 1.0f, 1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    // Refers to the last item submitted, so it has to come directly after the Image call.
    const ImVec2 origin = ImGui::GetItemRectMin();

    ImGuiIO& io = ImGui::GetIO();
    const float mx = io.MousePos.x - origin.x, my = io.MousePos.y - origin.y;
    bool clicked = false;
    if (mx >= 0.0f && mx < iw && my >= 0.0f && my < ih) {
        if (ImGui::IsWindowFocused() && ImGui::IsMouseClicked(0)) {
            io.MouseClickedPos[0] = io.MousePos;
            clicked = true;
        }
        // Hovering drops the previous pick each frame, so a pick lasts until the next draw with
        // the mouse over the image. If the mouse leaves first, it stays valid.
        g_viewPick.Clear();
        // m_dragging still describes the press that is ending, because it is reset further down.
        // That order keeps the end of a camera drag from counting as a pick.
        if (ImGui::IsMouseReleased(0) && !m_dragging) {
            const PublishedCamera::Value camera = g_publishedCamera.Get();
            TVec4<float> point;
            if (ViewGroundPick(camera.transform, camera.fovDegrees, tw / th, mx / iw, my / ih, point))
                g_viewPick.Set(point);
        }
    }

    // Capture begins with a click on the image and holds until the button is up, even when the
    // cursor leaves the image.
    m_mouseCaptured = clicked || (m_mouseCaptured && ImGui::IsMouseDown(0));
    if (!m_mouseCaptured) {
        m_dragging = false;
        return;
    }
    const float threshold = io.MouseDragThreshold;
    // ImGui records the greatest distance since the click, so a drag stays a drag when the mouse
    // returns to its start. Both sides are squared: a threshold of 6 compares against 36.
    const bool past = ImGui::IsMouseDown(0) && io.MouseDragMaxDistanceSqr[0] >= threshold * threshold;
    if (past) m_dragging = true;
    const float offset[2] = {past ? io.MousePos.x - io.MouseClickedPos[0].x : 0.0f,
                             past ? io.MousePos.y - io.MouseClickedPos[0].y : 0.0f};
    // Sends the change since the last frame; the first step past the threshold carries the whole
    // distance so far. The click frame is left out because m_lastDrag still holds the end of the
    // previous drag: after one that ended at 120, the camera would jump by -120.
    if (!clicked) g_freeCameraMouse.Add(offset[0] - m_lastDrag[0], offset[1] - m_lastDrag[1]);
    m_lastDrag[0] = offset[0];
    m_lastDrag[1] = offset[1];
}

}  // namespace tavik
