/*
 * Advances a four-state sequence by at most one state per check: idle, waiting out the delay,
 * adding lines to the popup, then holding it. IsInTrouble is asked on each check before the car
 * has finished, and a no drops the sequence back to idle. State, timer and next line carry over
 * between checks.
 */
#include <algorithm>

#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/wrong_way_system.h"
#include "gameplay/heldinair.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

// m_texts is passed on while m_lines is being initialised, so it must stay declared before
// m_lines; otherwise it would not be constructed yet.
WrongWayObjective::WrongWayObjective(GameVehicleId vehicle, float collisionWindow, float delay,
                                     ArrayView<const PopupLine> lines)
    : m_vehicle(vehicle), m_lines(CopyPopupLines(lines, m_texts)), m_collisionWindow(collisionWindow), m_delay(delay) {}

bool WrongWayObjective::IsInTrouble(const TutorialModule& module, const GameplayData& gameplay, float dt) const {
    // Without this exit a car held in the air soon after a contact would count as trouble, having
    // no wheels on the ground.
    if (module.m_heldInAir && module.m_heldInAir->IsActive()) return false;
    const GameVehicle* v = FindVehicleRow(gameplay, m_vehicle);
    if (!v) return false;
    if (gameplay.m_wrongWaySystem) {
        const WrongWayComponent* w = gameplay.m_wrongWaySystem->Find(v->m_wrongWay.Get());
        if (w && w->wrongWay) return true;
    }
    const VehiclePhysicsResult* r = gameplay.m_vehicles->GetPhysicsResult(m_vehicle);
    // The window spans at least one frame: with m_collisionWindow 0 and dt 0.016, a contact 0.01 s
    // ago still counts.
    return r && r->wheelsOnGround == 0 && r->timeSinceContact < std::max(dt, m_collisionWindow);
}

TutorialObjective::Result WrongWayObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                   GameplayData& gameplay, GameSystems*, const FrameTimeSample& time,
                                                   const VehicleUserInput&, const TutorialCallbacks&) {
    const GameVehicle* v = FindVehicleRow(gameplay, m_vehicle);
    if (v && gameplay.m_checkpointSystem && gameplay.m_checkpointSystem->IsFinished(v->m_checkpoint.Get()))
        return Pass;

    if (!IsInTrouble(module, gameplay, time.dt)) {
        m_state = 0;
        if (m_popupId != -1) RemoveVehiclePopup(gameplay, m_vehicle, m_popupId, true);
        return None;
    }
    switch (m_state) {
        case 0:
            // This check only arms the timer: with a delay of 1 and dt 0.25, the popup opens on
            // the fifth check in trouble.
            m_timer = m_delay;
            m_state = 1;
            break;
        case 1:
            m_timer -= time.dt;
            if (m_timer > 0.0f) break;
            // Without lines no popup opens, and m_lines[0] below would be out of range.
            if (m_lines.Length() == 0) {
                m_state = 3;
                break;
            }
            m_state = 2;
            m_nextLine = 0;
            m_timer = m_lines[0].displayDelay;
            m_popupId = OpenVehiclePopup(gameplay, m_vehicle, false, false, true, m_lines.Length());
            break;
        case 2:
            m_timer -= time.dt;
            if (AddDueLines(gameplay, m_vehicle, m_popupId, m_lines.View(), m_nextLine, m_timer)) m_state = 3;
            break;
        default:
            break;  // the popup stays while the trouble lasts
    }
    return None;
}

void WrongWayObjective::Abort(GameplayData& gameplay) {
    if (m_popupId != -1) RemoveVehiclePopup(gameplay, m_vehicle, m_popupId, false);
}

}  // namespace tavik
