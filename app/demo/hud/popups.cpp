// The popups' queue and timers, their script data and the owner.
#include "hud/popups.h"

#include <cmath>

#include "scene/gameframedata.h"
#include "records/camera_data.h"
#include "hud/lua_text_fetch.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/string.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

constexpr const char* kPopupsChannel = "PopupsModel";

// uidata's "PopupData" into out, when it gives both sizes. A missing
// function, a failed call or any other count keeps what out held.
bool ReadPopupData(LuaState& lua, const LuaTableReference& uidata, ArrayData<PopupData>& out) {
    if (!lua.L || uidata.Empty()) return false;
    // Read into a local array first, so a short or failed answer never leaves out half replaced.
    ArrayData<PopupData> read = LuaPCallResult<0>(
        lua, LuaTableKey(&uidata, "PopupData"), 1, ArrayData<PopupData>(),
        [](lua_State* L, int first, ArrayData<PopupData>& result, LuaErrorSink sink) {
            FetchLuaArray(L, first, result, sink, [](lua_State* S, int i, PopupData& data, LuaErrorSink s) {
                FetchLuaRecord(S, i, lua_type(S, i), data, nullptr, s);
            });
        });
    // Exactly two records are needed because the rest of the code indexes them as 0 for normal and
    // 1 for large.
    if (!tqVerifyMsg(read.Length() == PopupsModel::NUM_SIZES, "m_popupData.Size() == NUM_SIZES")) {
        tqLogWarn(kPopupsChannel, "PopupData gave %u records, not %u: the popups keep their data", read.Length(),
                  PopupsModel::NUM_SIZES);
        return false;
    }
    out = std::move(read);
    return true;
}

// Fade-in of a line or popup: the opacity while the timer runs, then full.
bool AdvanceFadeIn(float& timer, float& alpha, float fadeInTime, float dt) {
    // With fadeInTime 0.5 and a full timer, a step of 0.1 leaves 0.4 and gives an opacity of 0.2.
    // True means the fade has ended, and the caller then moves the state on. A fadeInTime of 0
    // goes straight to full opacity without a division.
    timer -= dt;
    if (timer > 0.0f && fadeInTime > 0.0f) {
        alpha = 1.0f - timer / fadeInTime;
        return false;
    }
    alpha = 1.0f;
    return true;
}

}  // namespace

const bind::TypeBinding& LuaRecord<PopupData>::Get() { return LuaRecordWith<PopupData, LuaTextMemberFetch>::value; }

void RegisterPopupLuaTypes(lua_State* L) {
    RegisterType(L, LuaRecord<PopupData>::Get());
}

// ---- Model ----------------------------------------------------------------------

void PopupsModel::ReloadLua(Scope&, LuaState& lua, const LuaTableReference& uidata) {
    ReadPopupData(lua, uidata, m_popupData);
}

const PopupData* PopupsModel::Data(bool large) const {
    // Before a successful reload the array is empty, so both sizes give null and callers fall back
    // to fade times of 0.
    const u32 i = large ? 1 : 0;
    return i < m_popupData.Length() ? &m_popupData[i] : nullptr;
}

s32 PopupsModel::Add(bool large, bool high, bool highPriority, u32 reserve) {
    if (s_log) tqLogInfo(kPopupsChannel, "Add [%s], highPriority = %d, large = %d", "", highPriority, large);
    Popup popup;
    popup.large = large;
    popup.high = high;
    popup.id = s32(m_nextId);
    const PopupData* data = Data(large);
    // The timer counts down from the full fade-in time, but only once the popup is in front.
    // Without data it is 0, and the first update there shows the popup at full opacity.
    popup.fadeInTime = popup.timer = data ? data->fadeInTime : 0.0f;
    Popup* added = nullptr;
    if (highPriority) {
        // Only a front popup that is already leaving is dropped. One that is fading in or shown
        // moves to second place and keeps its timer, opacity and lines until it is in front again.
        // Of several high-priority popups the latest is in front.
        if (!m_popups.empty() && m_popups.front().state == kFadingOut) m_popups.erase(m_popups.begin());
        added = m_popups.insert(m_popups.begin(), popup);
    } else {
        m_popups.push_back(popup);
        added = &m_popups.back();
    }
    // The pointer refers into m_popups, so it is good only until the queue next changes.
    if (reserve) added->lines.reserve(reserve);
    ++m_nextId;
    return popup.id;
}

void PopupsModel::AddLine(s32 id, const char* text, float delay, float fadeInTime) {
    if (!text || !text[0]) return;
    for (Popup& popup : m_popups) {
        // The whole queue is searched, so a waiting popup can be given lines; their delays start
        // to run when it reaches the front.
        if (popup.id != id) continue;
        PopupLine line;
        line.text = text;
        line.delay = delay;
        line.fadeInTime = fadeInTime;
        // One timer serves both phases: first it holds what is left of the delay, then what is
        // left of the fade-in. The branches below skip a phase that has no length, so a line with
        // neither is shown at once.
        line.timer = delay;
        if (delay > 0.0f) {
            line.state = kWaiting;
        } else if (fadeInTime > 0.0f) {
            line.state = kLineFadingIn;
            line.timer = fadeInTime;
        } else {
            line.state = kLineShown;
            line.alpha = 1.0f;
        }
        // Grows by doubling, from 16 when nothing was reserved; a full capacity of 3 asks for 6.
        if (popup.lines.capacity() == popup.lines.size())
            popup.lines.reserve(popup.lines.capacity() ? popup.lines.capacity() * 2 : 16);
        popup.lines.push_back(line);
        return;
    }
}

void PopupsModel::Remove(s32 id, bool fade) {
    if (s_log) tqLogInfo(kPopupsChannel, "Remove id = %d", id);
    for (auto it = m_popups.begin(); it != m_popups.end(); ++it) {
        if (it->id != id) continue;
        if (!fade) {
            // Erasing invalidates the iterator, so the function has to return here and not go on
            // with the loop.
            m_popups.erase(it);
            return;
        }
        const PopupData* data = Data(it->large);
        const float x = data ? data->fadeOutTime : 0.0f;
        // Still fading in: the fade-out takes over at the current opacity.
        it->timer = it->state == kFadingIn ? x * it->alpha : x;
        it->fadeOutTime = x;
        it->state = kFadingOut;
        return;
    }
}

PopupsVisual* PopupsModel::Update(Scope& frameScope, const GameVisual& visual) {
    if (m_popups.empty()) return nullptr;
    PopupsVisual* record = frameScope.New<PopupsVisual>();
    const float dt = visual.visualTime.dt;
    // This reference dies with the erase below; the code after it must fetch the front again.
    Popup& front = m_popups.front();
    // Lines advance whatever the state of their popup, so they can fade in while the box itself is
    // still fading.
    for (PopupLine& line : front.lines) {
        if (line.state == kWaiting) {
            line.timer -= dt;
            if (line.timer > 0.0f) continue;
            if (line.fadeInTime > 0.0f) {
                line.state = kLineFadingIn;
                // Time past the end of the delay is not carried over: the fade starts at its full
                // length and the opacity stays 0 until the next update.
                line.timer = line.fadeInTime;
            } else {
                line.state = kLineShown;
                line.alpha = 1.0f;
            }
        } else if (line.state == kLineFadingIn) {
            if (AdvanceFadeIn(line.timer, line.alpha, line.fadeInTime, dt)) line.state = kLineShown;
        }
    }
    if (front.state == kFadingIn) {
        if (AdvanceFadeIn(front.timer, front.alpha, front.fadeInTime, dt)) front.state = kShown;
    } else if (front.state == kFadingOut) {
        front.timer -= dt;
        // A fade-out without length ends at once rather than dividing by it.
        if (front.timer > 0.0f && front.fadeOutTime > 0.0f) {
            front.alpha = front.timer / front.fadeOutTime;
        } else {
            m_popups.erase(m_popups.begin());
            // The record already allocated is simply left to the frame scope.
            if (m_popups.empty()) return nullptr;
        }
    }

    // The new front, when one went, shows as it was; it advances next frame.
    const Popup& shown = m_popups.front();
    const u32 n = u32(shown.lines.size());
    if (n) {
        auto* lines = static_cast<PopupsVisual::PopupVisualString*>(
            frameScope.Alloc(u64(n) * sizeof(PopupsVisual::PopupVisualString), 8));
        // Texts are duplicated into the frame scope because the record is read by other tasks
        // while the model may change or erase its own strings. Waiting lines are copied too, with
        // opacity 0.
        for (u32 i = 0; i < n; ++i) lines[i] = {ScopeStrDup(frameScope, shown.lines[i].text.c_str()), shown.lines[i].alpha};
        record->lines = ArrayView<const PopupsVisual::PopupVisualString>(lines, n);
    }
    record->large = shown.large;
    record->high = shown.high;
    // Clamped before the cast, as a float outside the range of u8 has no defined conversion. An
    // opacity of 0.5 gives 127. Line opacities are kept apart and not multiplied in.
    record->alpha = u8(std::floor(std::fmin(std::fmax(shown.alpha, 0.0f), 1.0f) * 255.0f));
    return record;
}

// ---- Placement -------------------------------------------------------------------

void PlacePopup(const PopupsView& view, PopupsVisual& record) {
    const u32 size = record.large ? 1 : 0;
    if (size >= view.m_popupData.Length()) return;
    const PopupData& data = view.m_popupData[size];
    // The record's rate and scale are 0 until this runs, so placement has to come before
    // RenderMarkup. With both at 0 the pulse would write a size of 0, which RewritePulseSize then
    // refuses to change again.
    record.pulseRate = data.pulseRate;
    record.pulseScale = data.pulseScale;
    const TVec2<float>& centre = record.high ? data.highCentre : data.lowCentre;
    const float w = float(data.width);
    const float h = float(data.height);
    const float x0 = (1920.0f - w) * 0.5f + centre.x;
    // The offset is subtracted because canvas y grows downwards while the data's y points up. A
    // 600 x 200 popup with centre (100, 50) gets x0 = 660 + 100 = 760 and y0 = 440 - 50 = 390.
    const float y0 = (1080.0f - h) * 0.5f - centre.y;
    // Opacity goes into the top byte over white, so 127 gives 0x7FFFFFFF.
    record.draw.quad = {x0, y0, x0 + w, y0 + h, 0.0f, 0.0f, 1.0f, 1.0f, (u32(record.alpha) << 24) | 0xFFFFFFu};
    const RMLQuad2D* quad = view.m_quads[size].Get();
    record.draw.material = quad ? quad->m_materialIndex : -1;
}

// ---- Owner -----------------------------------------------------------------------

Popups::Popups(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread,
               const TaskSection& guiThread, LuaState* lua, const LuaTableReference* uidata)
    : m_view(scope.New<PopupsView>()),
      m_model(scope.New<PopupsModel>()),
      m_windowThread(windowThread),
      m_luaThread(luaThread),
      m_guiThread(guiThread) {
    // Without script data the popups still queue and time, but there are no quads, so nothing is
    // drawn until a later reload succeeds.
    if (lua && uidata) ReloadLua(scope, *lua, *uidata);
}

void Popups::ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata) {
    // Model and view each read and keep their own copy: the model uses the fade times, the view
    // the documents, sizes, centres and pulse values. Reload both together or they can disagree.
    m_model->ReloadLua(scope, lua, uidata);
    m_view->ReloadLua(scope, lua, uidata);
}

void Popups::UpdateScene(const CameraData& camera, MenuRenderer* menu, const PopupsVisual* visual) {
    // Noted before the null check, so an update without a popup is recorded as well.
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (!visual) return;
    if (RMLQuad2D* quad = m_view->m_quads[visual->large ? 1 : 0].Get()) quad->UpdateScene(visual->draw, camera, menu);
}

// ---- View's script data ----------------------------------------------------------

void PopupsView::ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata) {
    if (!ReadPopupData(lua, uidata, m_popupData)) return;
    // The quads are made as a pair, so testing the first is enough. Later reloads keep the same
    // objects and do not allocate new ones from scope.
    if (!m_quads[0]) {
        tqAssertMsg(!m_quads[1], "0 == m_quads[1]");
        for (u32 i = 0; i < PopupsModel::NUM_SIZES; ++i)
            m_quads[i] = scope.New<RMLQuad2D>(scope, m_popupData[i].rml.c_str(), m_popupData[i].width,
                                              m_popupData[i].height);
    }
    for (u32 i = 0; i < PopupsModel::NUM_SIZES; ++i) {
        const PopupData& data = m_popupData[i];
        tqAssertMsg(0.0f < data.pulseRate, "0.0f < m_popupData[i].pulseRate");
        // A scale inside this range keeps the smallest pulse size above zero and below the full
        // size.
        tqAssertMsg(0.0f < data.pulseScale && 1 > data.pulseScale,
                    "0.0f < m_popupData[i].pulseScale && 1 > m_popupData[i].pulseScale");
        if (RMLQuad2D* quad = m_quads[i].Get()) {
            quad->SetDocument(data.rml.c_str());
            // This only asks for the reload; RenderMarkup calls ReloadRML before it touches the
            // document.
            quad->m_reloadRequested = true;
        }
    }
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::PopupData);
