// The hub's render side: the menu camera, the pages' scene steps and the
// hub model's rings, holograms and warning node.
#include <cmath>

#include "camera/camera_state.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "menu/hub_vehicle_pages.h"
#include "menu/stacked_menu.h"
#include "menu/vehicle_editor_menu.h"
#include "records/camera_data.h"
#include "render/menu_renderer.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {

constexpr float kRingTurn = 0.43633232f;  // 25 degrees
constexpr double kTwoPi = 6.283185307179586;

// g is the weight of a: 1 gives a, 0 gives b, and 0.25 between 8 and 4 gives 5. The w component is
// forced to 0 whatever the inputs hold.
TVec4<float> Blend(const TVec4<float>& a, const TVec4<float>& b, float g) {
    TVec4<float> r = Vec4Add(Vec4Scale(a, g), Vec4Scale(b, 1.0f - g));
    r.w = 0.0f;
    return r;
}

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

}  // namespace

// Picks a camera spot by which page is active, blends it towards the zoomed-in view and writes the
// result as a camera target. The pages are tested in order of priority, so vehicle selection wins
// over the editor and league pages, those win over the home page, and the main menu spot is the
// fallback.
void HubMenu::GetCamera(CameraTarget& out, const TVec4<float>& vehiclePosition) {
    for (u32 i = 0; i < kCameraCount; ++i) {
        tqAssertMsg(m_cameraPositions[i].foundOrigin, "m_cameraPositions[i].foundOrigin");
        tqAssertMsg(m_cameraPositions[i].foundTarget, "m_cameraPositions[i].foundTarget");
    }
    tqAssertMsg(m_foundzoomedInTarget, "m_foundzoomedInTarget");

    s32 chosen = kCameraMainMenu;
    const VehicleSelectMenu* select = m_vehicleSelectMenu.Get();
    if (select && (select->m_state == VehicleSelectMenu::kBrowsing || select->m_state == VehicleSelectMenu::kGoingToCustomise))
        chosen = kCameraVehicle;
    else if ((m_vehicleEditorMenu && m_vehicleEditorMenu->IsActive()) || (m_hubLeagueMenu && m_hubLeagueMenu->IsActive()))
        chosen = kCameraVehicleCustomise;
    else if (m_hubHome && m_hubHome->IsActive())
        chosen = kCameraHome;
    // Compared before m_currentCamera is overwritten; the result becomes the cut flag, so a change
    // of spot is reported for one call.
    const bool changed = chosen != m_currentCamera;
    m_currentCamera = chosen;

    const CameraPosition& spot = m_cameraPositions[chosen];
    TVec4<float> origin = spot.origin;
    TVec4<float> target = spot.target;
    const float zoomIn = m_hubZoom ? m_hubZoom->zoomIn : 0.0f;
    const float dollyIn = m_hubZoom ? m_hubZoom->dollyIn : 0.0f;
    // Zoom and dolly share one blend weight capped at 1: 0.7 and 0.5 together give 1, not 1.2.
    const float g = zoomIn + dollyIn < 1.0f ? zoomIn + dollyIn : 1.0f;
    if (chosen == kCameraVehicleCustomise) {
        // At weight 0 this is the customise spot itself. At weight 1 the camera stands at the
        // vehicle spot's origin and looks at the zoomed-in target.
        target = Blend(m_zoomedInTarget, m_cameraPositions[kCameraVehicleCustomise].target, g);
        origin = Blend(m_cameraPositions[kCameraVehicle].origin, m_cameraPositions[kCameraVehicleCustomise].origin, g);
    } else if (chosen == kCameraVehicle) {
        target = Blend(m_zoomedInTarget, m_cameraPositions[kCameraVehicle].target, g);
    }
    // A target of exactly zero counts as not set, and the camera looks at the vehicle instead.
    if (target.x == 0.0f && target.y == 0.0f && target.z == 0.0f) target = vehiclePosition;

    const Mat4 look = LookAtMatrix(origin, target);
    const TVec4<float> forward = look.rows[2];
    TVec4<float> position = look.rows[3];
    float fov = spot.cameraData[0];
    if ((chosen == kCameraVehicle || chosen == kCameraVehicleCustomise) && m_hubZoom) {
        // With zoomIn 0.25, a zoom value of 30 and a spot value of 50 this gives 7.5 + 37.5 = 45.
        fov = zoomIn * m_hubZoom->zoomFov + (1.0f - zoomIn) * fov;
        position = Vec4Add(position, Vec4Scale(forward, dollyIn * m_hubZoom->dollyDistance));
    }
    out.m_eye = position;
    // Taken from the moved position, so the look-at point travels with the dolly, while the pivot
    // stays on the target.
    out.m_lookAt = Vec4Add(position, Vec4Scale(forward, 5.0f));
    out.m_pivot = target;
    out.m_fov = fov;
    out.m_driftAmplitude = spot.cameraData[1];
    out.m_driftAngle = spot.cameraData[2];
    out.m_swingAngle = spot.cameraData[3];
    out.m_cut = changed;
}

// The first open fullscreen menu decides and hands out the shared fade; with none open the scale
// is 1.
float HubMenu::GetFullscreenMenuCameraScale() const {
    if (m_fullscreenControlsMenus)
        for (u32 i = 0; i < m_fullscreenControlsMenus->Size(); ++i)
            if (const FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]; full && full->IsOpen())
                return m_fullscreenControlsFade;
    return 1.0f;
}

void HubMenu::UpdateTutorialScene(const HubMenuVisual& v, MenuRenderer& menu) {
    if (m_tutorialSelect && v.tutorialSelect.valid) m_tutorialSelect->m_view->UpdateScene(v.tutorialSelect, menu);
}

void HubMenu::UpdateControlsPagesScene(const HubMenuVisual& v, const CameraData& view, MenuRenderer& menu) {
    const u32 pads = m_gamePadMenus ? m_gamePadMenus->Size() : 0;
    for (u32 i = 0; i < pads && i < v.gamePads.Size(); ++i)
        if (const GamePadMenu* pad = (*m_gamePadMenus)[i]) pad->UpdateScene(v.gamePads[i], menu);
    for (u32 i = 0; i < pads && i < v.fullscreenControls.Size(); ++i)
        if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i])
            full->UpdateScene(v.fullscreenControls[i], view, menu);
}

// Eases the rings after a change of menu depth. In UpdateScene a level's distance is n - level +
// m_depthOffset, so when n goes from 2 to 3 the offset of -1 cancels the step and the rings start
// from where they were. Later frames bring the offset back to 0.
void HubMenu::UpdateRingDepth(s32 n, const HubMenuSetup& setup, float dt) {
    // A zero fade from the scripts is an immediate change, not a division by zero.
    if (n == m_lastMenuDepth) {
        if (setup.FadeTime > 0.0f) {
            const float k = Clamp01(5.0f / setup.FadeTime * dt);
            // The velocity follows the offset with a lag. With a FadeTime of 0.5, dt 0.02 and an
            // offset of -1 from rest, k is 0.2, the velocity becomes -0.2 and the offset -0.992.
            m_depthVelocity = (1.0f - k) * m_depthVelocity + k * m_depthOffset;
            m_depthOffset -= dt / setup.FadeTime * m_depthVelocity;
        } else {
            m_depthVelocity = m_depthOffset = 0.0f;
        }
    } else {
        m_depthOffset += m_lastMenuDepth < n ? -1.0f : 1.0f;
        m_lastMenuDepth = n;
    }
}

// Hands each page its part of the frame record first, then poses the hub model. The menu renderer
// and the models may each be null, and the steps that need them are skipped.
void HubMenu::UpdateScene(Scope& frameScope, gx::GpuContext& context, const HubMenuVisual& v, const CameraData& view,
                          gx::ModelGroup* models, MenuRenderer* menu, const RenderTime& time,
                          StreamingModelPool* streamingModels) {
    tqPROFILE_ZONE("HubMenu_UpdateScene");
    m_sceneUpdates.Note(time, view.viewMask);
    if (VehicleThumbnailRenderer* thumbnails = m_vehicleEditorMenu ? m_vehicleEditorMenu->m_thumbnailRenderer : nullptr)
        thumbnails->Render(frameScope, context, v.thumbnail);

    if (models) UpdateVehiclePagesScene(context, v, menu, *models);
    if (menu) {
        if (m_vehicleEditorMenu && v.vehicleEditor)
            m_vehicleEditorMenu->UpdateScene(*v.vehicleEditor, view, *menu, time, streamingModels);
        if (m_hubLeagueMenu) {
            RMLQuad::UpdateScene(v.league.leagueMenu.quad, *menu);
            if (v.league.leagueVisible && m_hubLeagueMenu->m_panel)
                m_hubLeagueMenu->m_panel->RenderGraphics(v.league.leagueHome, *menu);
        }
        if (m_trackSelectMenu && v.trackSelect.valid) m_trackSelectMenu->m_view->UpdateScene(v.trackSelect, *menu);
        if (m_modTrackSelectMenu && v.modTrackSelect.valid)
            m_modTrackSelectMenu->m_view->UpdateScene(v.modTrackSelect, *menu);
        UpdateTutorialScene(v, *menu);
        if (m_hubInfo) m_hubInfo->RenderGraphics(v.hubInfo, *menu);
        if (m_hubHome) m_hubHome->RenderGraphics(v.hubHome, *menu);
        if (m_gameModeSelectMenu && v.gameModeSelect.visible)
            m_gameModeSelectMenu->RenderGraphics(float(time.time), v.gameModeSelect, *menu);
        if (v.readyWarningVisible) RMLQuad::UpdateScene(v.readyWarningQuad, *menu);
    }
    if (v.hubErrorVisible && m_hubError) m_hubError->m_quad->UpdateScene(v.hubErrorQuad, view, menu);
    if (menu) UpdateControlsPagesScene(v, view, *menu);
    if (m_hubSplash && menu) m_hubSplash->UpdateScene(v.splash, view, *menu);

    // The ring code indexes level n - 1 and sizes an array by it, so an empty path must stop here.
    if (!tqVerifyMsg(!v.menuLocation.Empty(), "!v.menuLocation.empty()")) return;
    const s32 n = s32(v.menuLocation.Size());
    const HubMenuSetup& setup = v.setup;
    const float dt = time.deltaTime;

    // Runs before the models test, so the easing keeps up with time even when there is nothing to
    // pose.
    UpdateRingDepth(n, setup, dt);

    if (!models) return;
    // Paired with EndEdit after the loop; inside the loop, skip a slot with continue and never
    // with return, or the edit stays open.
    m_hologramMaterials.BeginEdit(context);
    const bool ringsHidden = (m_vehicleEditorMenu && m_vehicleEditorMenu->IsActive()) || v.league.leagueVisible;
    for (u32 s = 0; s < kNodeSlots; ++s) {
        if (!m_nodeIds[s]) continue;
        const gx::NodeId node{u32(m_nodeIds[s])};
        const gx::MdlNode* info = models->NodeInfo(node);
        const Mat4 local = info ? info->local : Mat4Identity();
        if (s <= 2) {
            const double speed = s == 2 ? 0.05 : 0.1;
            // Wrapped in double before the narrowing to float, so the turn stays smooth after a
            // long run. At time 100 slot 0 stands at 10 - 2 pi = 3.72 radians, slot 1 at -3.72 and
            // slot 2, at half speed, at 5.
            float angle = float(std::fmod(time.time * speed, kTwoPi));
            if (s == 1) angle = -angle;
            models->SetNodeLocal(node, MulMat4(Mat4RotationY(angle), local));
            models->SetVisible(node, true);
            continue;
        }
        if (s == 15) {
            if (m_notAvailableFlash > 0.0f) {
                const Mat4 m = MulMat4(MulMat4(Mat4RotationY(kRingTurn), Mat4Translation(TVec3<float>{0.0f, 0.0f, -2.0f})), local);
                models->SetNodeLocal(node, m);
                // Full brightness holds while the flash value is 1 or more and then fades with it:
                // 3 gives 20, 0.5 gives 10.
                m_hologramMaterials.SetEmissive(s, Clamp01(m_notAvailableFlash) * 20.0f);
                m_hologramMaterials.SetEmissiveRGB(s, TVec3<float>{1.0f, 0.05f, 0.05f});
                models->SetVisible(node, true);
            } else {
                models->SetVisible(node, false);
            }
            continue;
        }
        if (s < kFirstMenuSlot || s > kLastMenuSlot) {
            models->SetVisible(node, false);
            continue;
        }
        // Hidden rings skip the easing below, so their colours and rotations resume from where
        // they stopped.
        if (ringsHidden) {
            models->SetVisible(node, false);
            continue;
        }

        // Slot 11 holds the deepest level and lower slots its ancestors: with n = 3, slots 9, 10
        // and 11 are levels 0, 1 and 2, and slot 8 gets -1, which has no menu to show.
        const s32 level = s32(s) - 12 + n;
        float angle = 0.0f;
        if (level < 0) {
            m_hologramMaterials.SetUvOffsetScale(s, TVec4<float>{0.0f, 0.0f, 0.0f, 0.0f});
        } else {
            // Grows to the path's length and is not shrunk here, so a level entered again
            // continues from its last colour. The w component carries the emissive strength.
            while (m_levelColours.size() < u32(n))
                m_levelColours.push_back(TVec4<float>{setup.InactiveRGB.x, setup.InactiveRGB.y, setup.InactiveRGB.z,
                                                      setup.InactiveEmissive});
            TVec4<float> target = level == n - 1 ? setup.ActiveRGB : setup.InactiveRGB;
            target.w = setup.ActiveEmissive;
            // The share of the remaining way covered this frame: dt 0.02 with a FadeTime of 0.5
            // gives 0.04. Without a fade time the colour arrives at once.
            const float k = setup.FadeTime > 0.0f ? dt / setup.FadeTime : 1.0f;
            TVec4<float>& colour = m_levelColours[u32(level)];
            colour = Vec4Add(Vec4Scale(colour, 1.0f - k), Vec4Scale(target, k));
            m_hologramMaterials.SetEmissiveRGB(s, TVec3<float>{colour.x, colour.y, colour.z});
            m_hologramMaterials.SetEmissive(s, colour.w);

            const MenuItem* item = v.menuLocation[u32(level)];
            if (!item || !item->element) {
                m_hologramMaterials.SetUvOffsetScale(s, TVec4<float>{0.0f, 0.0f, 0.0f, 0.0f});
            } else {
                const float h = item->offsetHeight;
                const float W = float(m_markupWidth), H = float(m_markupHeight);
                // The strip shown on a ring is 60 times as wide as the item is high, but no wider
                // than the markup: a height of 40 gives 2400, or 2048 on a markup of that width.
                const float strip = 60.0f * h < W ? 60.0f * h : W;
                m_hologramMaterials.SetUvOffsetScale(s, TVec4<float>{0.0f, item->offsetTop / H, strip / W, h / H});
                // Turns the item's place along the strip into degrees: 600 of 2400 is a quarter
                // turn, 90, plus MenuRotation.
                const float targetAngle = strip != 0.0f ? item->absoluteLeft / strip * 360.0f + setup.MenuRotation : 0.0f;
                // Level 0 has no rotation of its own, so level L uses entry L - 1. Going back up
                // drops the deeper entries, and a level entered again starts from 0.
                m_levelRotations.resize(u32(n - 1), 0.0f);
                if (tqVerifyMsg(level - 1 < n - 1 && level >= 1, "menuIdx-1 < (int)newSize")) {
                    float& rotation = m_levelRotations[u32(level - 1)];
                    const float rate = setup.MenuAnimTime != 0.0f ? dt / setup.MenuAnimTime : 1.0f;
                    // Half of the remaining angle is covered per MenuAnimTime, however the time is
                    // cut into frames: from 0 towards 90, one such period gives 45. With
                    // MenuAnimTime 0 the rate is 1, so each frame covers half.
                    float e = std::exp2(-rate);
                    e = Clamp01(e);
                    rotation = std::fmod((1.0f - e) * targetAngle + e * rotation, 360.0f);
                    // A NaN angle would stay for good: the ring starts again at its target.
                    if (!tqVerifyMsg(!std::isnan(rotation), "!isnan(rotation)")) rotation = targetAngle;
                    angle = rotation;
                }
            }
        }
        const float d = float(12 - s32(s)) + m_depthOffset;
        // With a MenuScaleIn of 0.8, distance 1 scales by 1.25 and distance 2 by 1.5625, before
        // MenuXZScale. x and z share the factor, so a ring stays round, and its height is left
        // alone.
        const float q = (d == 0.0f ? 1.0f : std::pow(setup.MenuScaleIn, -d)) * setup.MenuXZScale;
        const float y = d * setup.MenuOffset + setup.MenuBaseY;
        // The angle is in degrees up to here. The ring turns and scales about its own axis before
        // it is lifted to y and placed by the node's local transform; lifting first would not
        // change the height, but applying local first would turn and scale the node's offset too.
        Mat4 m = MulMat4(Mat4RotationY(angle * 0.017453292f + kRingTurn), Mat4Scale(TVec3<float>{q, 1.0f, q}));
        m = MulMat4(MulMat4(m, Mat4Translation(TVec3<float>{0.0f, y, 0.0f})), local);
        models->SetNodeLocal(node, m);
        models->SetVisible(node, true);
    }
    m_hologramMaterials.EndEdit(context);
}

}  // namespace tavik
