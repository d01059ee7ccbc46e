/*
 * Lookups and popup handling that the lesson objectives build on. Vehicle rows lead to the
 * checkpoint and reset rows, and the driving player leads to the local HUD and its popup model.
 * PopupSequence::Step runs a popup from check to check, feeding lines through AddDueLines and
 * removing the popup at the end. Lookups that find nothing return null or -1, and the popup
 * functions carry on without a model, so a sequence keeps its timing even when nothing is
 * displayed.
 */
#include "tutorial/objectives_korvo/objective_support.h"

#include <cstring>

#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/reset_system.h"
#include "hud/hud_manager.h"
#include "hud/popups.h"
#include "tavik/core/assert_log.h"
#include "track/track.h"
#include "track/track_spatial.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_commands.h"

namespace tavik {

namespace {

// Member pointers of the record's slots by slot name: a field's key is its
// slot's name.
struct VehicleSlotMember {
    const char* name;
    VehicleInputMember member;
};
// Name and member pointer come from the same token, so the two can't drift apart.
#define tqOBJECTIVE_SLOT_MEMBER(member) {#member, &VehicleUserInput::member},
constexpr VehicleSlotMember kVehicleSlotMembers[] = {tqVEHICLE_INPUT_SLOTS(tqOBJECTIVE_SLOT_MEMBER)};
#undef tqOBJECTIVE_SLOT_MEMBER

// Null when no slot has the key, which leaves the lookup's member unset although its index is
// valid.
VehicleInputMember VehicleSlotMemberByKey(const char* key) {
    for (const VehicleSlotMember& s : kVehicleSlotMembers)
        if (strcmp(s.name, key) == 0) return s.member;
    return nullptr;
}

}  // namespace

VehicleInputLookup FindVehicleInput(const char* name) {
    VehicleInputLookup out;
    if (!name) return out;
    for (u32 i = 0; i < kVehicleInputFieldCount; ++i) {
        const InputField& f = VehicleUserInput::kFields[i];
        // Exact, case-sensitive comparison.
        if (strcmp(f.key, name) != 0) continue;
        out.index = s32(i);
        (f.kind == InputField::kAction ? out.action : out.range) = VehicleSlotMemberByKey(f.key);
        return out;
    }
    return out;
}

GameVehicle* FindVehicleRow(const GameplayData& gameplay, GameVehicleId vehicle) {
    // The handle is tested first, so Find never sees an invalid one.
    return gameplay.m_vehicles && vehicle.IsValid() ? gameplay.m_vehicles->Find(vehicle) : nullptr;
}

CheckpointComponent* FindCheckpointRow(const GameplayData& gameplay, GameVehicleId vehicle) {
    const GameVehicle* v = FindVehicleRow(gameplay, vehicle);
    if (!v || !gameplay.m_checkpointSystem) return nullptr;
    return gameplay.m_checkpointSystem->Find(v->m_checkpoint.Get());
}

ResetComponent* FindResetRow(const GameplayData& gameplay, GameVehicleId vehicle) {
    const GameVehicle* v = FindVehicleRow(gameplay, vehicle);
    if (!v || !gameplay.m_resetSystem) return nullptr;
    return gameplay.m_resetSystem->Find(v->m_reset.Get());
}

s32 FindLocalHudIndex(const GameplayData& gameplay, GameVehicleId vehicle) {
    const PlayerSystem* players = gameplay.m_playerSystem;
    int player = -1;
    // The player index is meaningful only when the lookup succeeds, hence the early return before
    // it is used.
    if (!players || !players->FindPlayerByVehicle(vehicle, player)) return -1;
    return players->GetViewportIndex(player);
}

HudManager* FindVehicleHud(const GameplayData& gameplay, GameVehicleId vehicle, u32& hud) {
    const s32 index = FindLocalHudIndex(gameplay, vehicle);
    HudManager* huds = SceneHudManager(gameplay.m_hudManager);
    if (index < 0 || !huds) return nullptr;
    // hud is written only past this check; on a null return the caller's value is unchanged.
    if (!tqVerifyMsg(u32(index) < huds->m_numLocalPlayers, "hudIdx < m_numLocalPlayers")) return nullptr;
    hud = u32(index);
    return huds;
}

PopupsModel* FindVehiclePopups(const GameplayData& gameplay, GameVehicleId vehicle) {
    const s32 hud = FindLocalHudIndex(gameplay, vehicle);
    if (hud < 0) return nullptr;
    if (!tqVerifyMsg(gameplay.m_hudManager, "hud")) return nullptr;
    Popups* popups = SceneHudManager(gameplay.m_hudManager)->GetPopups(u32(hud)).Get();
    if (!tqVerifyMsg(popups && popups->m_model, "popups")) return nullptr;
    return popups->m_model.Get();
}

s32 OpenVehiclePopup(const GameplayData& gameplay, GameVehicleId vehicle, bool large, bool high, bool highPriority,
                     u32 numLines) {
    PopupsModel* model = FindVehiclePopups(gameplay, vehicle);
    return model ? model->Add(large, high, highPriority, numLines) : -1;
}

void RemoveVehiclePopup(const GameplayData& gameplay, GameVehicleId vehicle, s32& popupId, bool fade) {
    if (PopupsModel* model = FindVehiclePopups(gameplay, vehicle)) model->Remove(popupId, fade);
    // Cleared even when no model was found, so the id can't be used again for a later popup.
    popupId = -1;
}

ArrayData<PopupLine> CopyPopupLines(ArrayView<const PopupLine> from, ArrayData<rde::string>& texts) {
    ArrayData<PopupLine> out = CopyOwnedList(from);
    // Sized once before any c_str() is taken, because growing the array later could move short
    // strings and leave the line pointers dangling. Lines without a message keep their null
    // pointer and an empty entry here.
    texts.Allocate(from.Size(), MemoryTag());
    // The strings stay where they are while the arrays move, so the pointers hold.
    for (u32 i = 0; i < out.Length(); ++i) {
        if (!out[i].message) continue;
        texts[i] = out[i].message;
        out[i].message = texts[i].c_str();
    }
    return out;
}

// The timer is replaced, not added to: at -0.3 with a next delay of 0.5 it becomes 0.5, not 0.2. A
// next delay of 0 puts that line in during the same call.
bool AddDueLines(const GameplayData& gameplay, GameVehicleId vehicle, s32 popupId,
                 ArrayView<const PopupLine> lines, u32& nextLine, float& timer) {
    // Also covers an empty list, so the loop can index lines[nextLine] without a further test.
    if (nextLine >= lines.Size()) return true;
    // Without a model the lines still count as added, so the caller's sequence moves on.
    PopupsModel* model = popupId >= 0 ? FindVehiclePopups(gameplay, vehicle) : nullptr;
    while (timer <= 0.0f) {
        const PopupLine& line = lines[nextLine];
        if (model) model->AddLine(popupId, line.message, line.invisibleDuration, line.fadeInDuration);
        // Returns before the next delay is read, which would lie past the end of the list.
        if (++nextLine == lines.Size()) return true;
        timer = lines[nextLine].displayDelay;
    }
    return false;
}

// At most one state is handled per call, so a popup opened in this call gets its first line in a
// later one, even with a delay of 0.
TutorialObjective::Result PopupSequence::Step(const GameplayData& gameplay, float dt, bool waitsForDismissal) {
    switch (state) {
        case 0:
            timer -= dt;
            if (timer > 0.0f) return TutorialObjective::None;
            // An empty list opens no popup and goes straight to state 2, which only Dismiss
            // leaves.
            if (lines.Length() == 0) {
                state = 2;
                return TutorialObjective::None;
            }
            state = 1;
            nextLine = 0;
            timer = lines[0].displayDelay;
            // An id of -1 doesn't stop the sequence; AddDueLines and the removal accept it.
            popupId = OpenVehiclePopup(gameplay, vehicle, large, high, highPriority, lines.Length());
            return TutorialObjective::None;
        case 1:
            timer -= dt;
            if (AddDueLines(gameplay, vehicle, popupId, lines.View(), nextLine, timer)) {
                if (waitsForDismissal)
                    state = 2;
                else
                    Dismiss();
            }
            return TutorialObjective::None;
        case 3:
            // Dismiss loaded the timer with closeDelay. The state stays 3 after the pass, so a
            // further Step would pass again.
            timer -= dt;
            if (timer > 0.0f) return TutorialObjective::None;
            RemoveVehiclePopup(gameplay, vehicle, popupId, true);
            return TutorialObjective::Pass;
        default:
            return TutorialObjective::None;
    }
}

// The result fills in stages: found with the transform, then located with location and samples.
// Progress() divides by samples, which is 0 until located is set, so callers test located first.
TrackPoint FindTrackPoint(const GameplayData& gameplay, const rde::string& name, const char* owner) {
    TrackPoint p;
    if (!tqVerifyMsg(gameplay.m_track, "track")) return p;
    if (!gameplay.m_track->FindNodeTransform(name, p.transform)) {
        // Drops anything the failed lookup may have written.
        p.transform = Mat4();
        tqVerifyMsgBreakLog(false, "0", "%s Failed to find node %s", owner, name.c_str());
        return p;
    }
    p.found = true;
    const TrackSpatial* spatial = gameplay.m_track->GetTrackSpatial();
    if (!tqVerifyMsg(spatial && spatial->NumSamples() != 0, "trackSpatial")) return p;
    // Row 3 of the transform is the node's position.
    if (!spatial->PositionToLocation(p.transform[3], p.location)) {
        tqVerifyMsgBreakLog(false, "0", "%s Failed to find closest location on track to %s", owner, name.c_str());
        return p;
    }
    p.located = true;
    p.samples = spatial->NumSamples();
    return p;
}

TVec3<float> ForwardVelocity(const Mat4& transform, float speed) {
    return {transform[2].x * speed, transform[2].y * speed, transform[2].z * speed};
}

// The three updates are independent: a missing table or row skips its own part and the others
// still happen.
void PlaceLessonVehicle(const GameplayData& gameplay, GameVehicleId vehicle, const Mat4& transform,
                        const TVec3<float>& velocity, double time) {
    if (gameplay.m_vehicles) {
        VehicleTeleport t;
        t.vehicle = vehicle;
        t.transform = transform;
        t.velocity = velocity;
        t.moveOnly = false;
        // The view points at the local t, so it is valid only during this call.
        gameplay.m_vehicles->PlaceVehicles(ArrayView<const VehicleTeleport>(&t, 1));
    }
    if (ResetComponent* reset = FindResetRow(gameplay, vehicle)) reset->cameraCut = true;
    if (CheckpointComponent* c = FindCheckpointRow(gameplay, vehicle)) c->spawnTime = time;
}

}  // namespace tavik
