// The notifications' queue, their script look and the owner.
#include "hud/notifications.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "scene/gameframedata.h"
#include "records/camera_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "ui/race_time.h"

namespace tavik {

namespace {

// Keeps a HUD's timed messages and turns their changes into records for the view. Adding, removing
// or clearing sets a dirty flag; UpdateQueue ages the front entry, drops it once its time is up,
// and builds a record only while that flag is set. Between records the view runs on timers copied
// from the last one. The owner creates both halves in the scope, reads the look from the script
// and hands it over with each scene update.
constexpr const char* kModelChannel = "NotificationsM";

// The countdown's number, or the missing-time text for a remaining time
// that has no whole-second count, after the text; then the suffix when the
// whole still fits.
void AppendCountdown(NotificationsVisual& record, u32& length, float remaining, const char* suffix) {
    constexpr u32 kSize = NotificationsVisual::kTextSize;
    // Needs five free bytes, enough for three digits and the terminator; counts of 1000 and above
    // are left out and just the suffix follows.
    if (length < kSize - 4) {
        SectorTimeSplit split;
        int written = 0;
        if (!SplitSectorTime(remaining, split)) {
            written = snprintf(record.text + length, kSize - length, "%s", kNoRaceTime);
        } else if (const float n = std::ceil(remaining); n < 1000.0f) {
            // Rounding up keeps the last second at 1 instead of 0: 2.1 s left prints 3, 0.4 s left
            // prints 1.
            written = snprintf(record.text + length, kSize - length, "%d", int(n));
        }
        // snprintf returns the length it wanted, not what fitted, so the sum is capped at 255, the
        // last index of the buffer.
        if (written > 0) length = std::min<u32>(length + u32(written), kSize - 1);
    }
    const u32 suffixLength = u32(strlen(suffix));
    if (length + suffixLength < kSize) {
        memcpy(record.text + length, suffix, suffixLength + 1);
        length += suffixLength;
    }
}

}  // namespace

// ---- Model ----------------------------------------------------------------------

s32 NotificationsM::AddHighPriority(const char* text, float lifeTime, float endFlashTime, s32 teamId) {
    const s32 id = s32(m_nextId);
    // The new entry takes a fresh id, so a late Remove with the id of a dropped one returns false
    // and leaves the new message alone.
    m_queue.clear();
    Notification n;
    n.text = text ? text : "";
    n.suffix = kCountdownSuffix;
    n.lifeTime = lifeTime;
    n.endFlashTime = endFlashTime;
    n.id = id;
    n.teamId = teamId;
    n.highPriority = true;
    m_queue.push_back(n);
    ++m_nextId;
    m_dirty = true;
    if (s_log)
        tqLogInfo(kModelChannel, "Add [%s] [%s] lifeTime = %f, endFlashTime = %f, highPriority = %d, teamId = %d",
                  n.text.c_str(), kCountdownSuffix, double(lifeTime), double(endFlashTime), 1, teamId);
    return id;
}

bool NotificationsM::Remove(s32 id) {
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->id != id) continue;
        m_queue.erase(it);
        m_dirty = true;
        // Leaves at once, since the erase invalidates the iterator.
        return true;
    }
    return false;
}

void NotificationsM::Clear() {
    // An already empty queue sets no flag and so causes no extra hide record.
    if (m_queue.empty()) return;
    m_queue.clear();
    m_dirty = true;
}

NotificationsVisual* NotificationsM::UpdateQueue(Scope& frameScope, const GameVisual& visual) {
    const float dt = visual.visualTime.dt;
    while (!m_queue.empty()) {
        Notification& front = m_queue.front();
        // Compares the rounded-up seconds before and after the step: with lifeTime 5, life 1.9 and
        // dt 0.2 the rest goes from 3.1 to 2.9, the count from 4 to 3, and the text must be
        // rebuilt.
        const float before = std::ceil(front.lifeTime - front.life);
        front.life += dt;
        if (!front.suffix.empty() && before != std::ceil(front.lifeTime - front.life)) m_dirty = true;
        // An entry whose life equals lifeTime is already dead.
        if (front.life < front.lifeTime) break;
        if (s_log) tqLogInfo(kModelChannel, "UpdateQueue remove dead %d", front.id);
        m_queue.erase(m_queue.begin());
        m_dirty = true;
    }
    if (!m_dirty) return nullptr;
    auto* record = static_cast<NotificationsVisual*>(frameScope.Alloc(sizeof(NotificationsVisual), 4));
    // Zeroing makes the text empty, which is the hide signal returned below, and supplies the
    // terminator after a text cut to 255 bytes.
    memset(record, 0, sizeof(*record));
    m_dirty = false;
    if (m_queue.empty()) return record;
    const Notification& front = m_queue.front();
    u32 length = std::min<u32>(u32(front.text.length()), NotificationsVisual::kTextSize - 1);
    memcpy(record->text, front.text.c_str(), length);
    if (!front.suffix.empty()) AppendCountdown(*record, length, front.lifeTime - front.life, front.suffix.c_str());
    // Sets the view's own clock to the model's again with each record, for a countdown about once
    // a second.
    record->life = front.life;
    record->lifeTime = front.lifeTime;
    record->endFlashTime = front.endFlashTime;
    return record;
}

// ---- Owner -----------------------------------------------------------------------

Notifications::Notifications(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread,
                             const TaskSection& guiThread, LuaState* lua, const LuaTableReference* uidata,
                             u32 hudIdx)
    : m_view(scope.New<NotificationsV>(scope, hudIdx)),
      m_model(scope.New<NotificationsM>()),
      m_windowThread(windowThread),
      m_luaThread(luaThread),
      m_guiThread(guiThread),
      notificationData(),
      notificationFlash1Data(),
      notificationFlash2Data() {
    if (lua && uidata) ReloadLua(*lua, *uidata);
}

void Notifications::ReloadLua(LuaState& lua, const LuaTableReference& uidata) {
    notificationData = LuaCallTableForRecord(lua, uidata, "NotificationData", NotificationData{});
    notificationFlash1Data = LuaCallTableForRecord(lua, uidata, "NotificationFlash1Data", NotificationFlashData{});
    notificationFlash2Data = LuaCallTableForRecord(lua, uidata, "NotificationFlash2Data", NotificationFlashData{});
    tqAssertMsg(0 <= notificationFlash1Data.flashAttack, "0 <= notificationFlash1Data.flashAttack");
    tqAssertMsg(0 <= notificationFlash2Data.flashAttack, "0 <= notificationFlash2Data.flashAttack");
}

void Notifications::UpdateScene(const CameraData& camera, const GameVisual& visual, MenuRenderer* menu) {
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    // The look goes by reference on each call, so a reload takes effect at the next update.
    m_view->UpdateScene(camera, visual, menu, notificationData, notificationFlash1Data, notificationFlash2Data);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::NotificationData);
tqREGISTER_TYPE(tavik::NotificationFlashData);
