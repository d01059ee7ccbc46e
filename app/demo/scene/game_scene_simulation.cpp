// The game scene as the simulation a reprediction rewinds: the physics
// scene's clock, the scene's tick callbacks in repredicting mode, the inputs
// and the gameplay as snapshots.
#include <cmath>

#include "gameplay/controller_task.h"
#include "gameplay/gameplay_backup.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/gameplay_reflect.h"
#include "gameplay/controller_task.h"
#include "records/frame_time.h"
#include "net/game_client.h"
#include "scene/game_scene.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/phys/vehicle_system.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// Null when there is no gameplay data or it has no physics scene. The methods below treat both
// cases alike, as a simulation with nothing to step.
PhysXScene* SimulationPhysics(const GameScene& scene) {
    return scene.m_gameplay ? scene.m_gameplay->m_physicsScene : nullptr;
}

// The flag is kept on the physics scene and on each vehicle, and both must change together. The
// loop runs over the slot capacity, not a vehicle count, because slots may be empty in between.
void MarkRepredicting(PhysXScene& physics, bool on) {
    physics.m_repredicting = on;
    const VehicleSlots& vehicles = physics.Vehicles();
    for (u32 i = 0; i < vehicles.capacity; ++i)
        if (PhysicsVehicle* v = vehicles.slots[i]) v->m_repredicting = on;
}

}  // namespace

// Without physics the clock keeps its default values.
Simulation::Clock GameScene::Time() const {
    Clock clock;
    if (const PhysXScene* physics = SimulationPhysics(*this)) {
        clock.simTime = physics->m_stepper.m_time.simulatedTime;
        clock.simFrame = physics->m_stepper.m_time.totalSteps;
        clock.step = physics->m_stepper.m_time.fixedStep;
    }
    return clock;
}

// Moves the clock only; no state is stepped or restored here. Time and step count are set as a
// pair, so the caller must pass values that belong to the same tick.
void GameScene::SetTime(double simTime, u32 simFrame, bool clearOwed) {
    PhysXScene* physics = SimulationPhysics(*this);
    if (!physics) return;
    FixedTimeStepper::Time& time = physics->m_stepper.m_time;
    // These three hold time not yet turned into steps. Cleared, the next run starts exactly at
    // simTime; kept, the live frame still gets the steps it is owed.
    if (clearOwed) {
        time.accumulator = 0.0;
        time.quantizeRemainder = 0.0;
        time.smoothingCarry = 0.0;
    }
    time.simulatedTime = simTime;
    time.totalSteps = simFrame;
}

// Opens the span in which Step may run; EndRepredicting closes it.
void GameScene::BeginRepredicting(const FrameTime& timer) {
    if (PhysXScene* physics = SimulationPhysics(*this)) MarkRepredicting(*physics, true);
    m_repredicting = true;
    // Only the address is kept, so the timer must live until EndRepredicting.
    m_repredictionTimer = &timer;
}

void GameScene::EndRepredicting() {
    if (PhysXScene* physics = SimulationPhysics(*this)) MarkRepredicting(*physics, false);
    m_repredicting = false;
    m_repredictionTimer = nullptr;
    // The context holds raw pointers into the frame, which must not outlive the reprediction.
    m_repredictionCallbacks.context = SimTickCallbacks::Context{};
}

// Replays up to the given number of ticks and returns how many ran. Zero also stands for a missing
// physics scene, a missing timer or an incomplete reprediction frame.
u32 GameScene::Step(u32 ticks) {
    PhysXScene* physics = SimulationPhysics(*this);
    RepredictionFrame& f = m_repredictionFrame;
    if (!physics || ticks == 0 || !m_repredictionTimer) return 0;
    if (!tqVerifyMsg(f.frameScope && f.systems && f.thread && f.visual && f.feedback, "m_repredictionFrame")) return 0;
    // The frame scope, not a child unwound after the run: the gameplay's
    // post-update leaves frame-scope records in the visual even while
    // repredicting.
    Scope& stepScope = *f.frameScope;
    // The replay has its own FixedTime, m_repredictionTime, so the live one is not overwritten.
    // m_repredicting is bound by reference, and the callbacks read the member itself.
    GetSimTickCallbacks(stepScope, *f.systems, *f.thread, m_repredictionCallbacks,
                        float(physics->m_stepper.m_time.fixedStep), m_repredictionTime, *m_repredictionTimer,
                        *f.visual, *f.feedback, m_repredicting);
    // Forced over no frame time: the replay arrives at its tick exactly and
    // the live frame's owed time stays owed.
    const int run = RunPhysics(*physics, stepScope, 0.0f, m_repredictionCallbacks.Views(), false, s32(ticks));
    m_repredictionCallbacks.context = SimTickCallbacks::Context{};
    // A negative result counts as no ticks; cast directly, it would become a huge count.
    return run < 0 ? 0u : u32(run);
}

u32 GameScene::NumUsers() const { return m_userInputs ? m_userInputs->numUsers : 0; }

// The order is an 8-bit user count, the users' inputs, then the framed gameplay. A reader must
// call ReadInputs before ReadGameplay, and must leave ReadInputs out when withInputs was false.
bool GameScene::WriteSnapshot(BitStream<1>& out, bool withInputs) {
    if (!m_gameplay || !m_userInputs) return false;
    if (withInputs) {
        const u32 users = m_userInputs->Count();
        out.WriteBits(users, 8);
        for (u32 i = 0; i < users; ++i) m_userInputs->SerializeUserInput(i, out);
    }
    SerializeObjectFramed(out, m_gameplay, bind::TypeOf<GameplayData>());
    return !out.error;
}

// Fewer users than here are accepted, and the others keep their inputs. More are refused before
// any is written. A failure part-way leaves the users already read changed.
bool GameScene::ReadInputs(BitStream<0>& in) {
    if (!m_userInputs) return false;
    const u32 count = u32(in.ReadBits(8));
    if (in.error || count > m_userInputs->Count()) {
        tqLogError("Network", "Network state holds %u users, %u here", count, m_userInputs->numUsers);
        return false;
    }
    for (u32 i = 0; i < count; ++i)
        if (!m_userInputs->DeserializeUserInput(i, in, false)) return false;
    return true;
}

// Needs the frame scope of the reprediction frame as scratch memory, so it fails if that has not
// been filled in.
bool GameScene::ReadGameplay(BitStream<0>& in) {
    Scope* scratch = m_repredictionFrame.frameScope;
    if (!m_gameplay || !scratch) return false;
    GameplayData_Restore(*m_gameplay, *scratch, in);
    return !in.error;
}

bool GameScene::ApplyReplay(u32 user, BitStream<0>& in, bool reset) {
    if (!m_userInputs || user >= m_userInputs->Count()) return false;
    // The read comes before the reset even when its values are dropped, so the stream moves on
    // past this user's data.
    if (!m_userInputs->DeserializeUserInput(user, in, false)) return false;
    if (reset) m_userInputs->ResetUserInput(user);
    return true;
}

ArrayView<const ControllerFrame> GameScene::GetControllerReplays(Scope& scope, u32 from, u32 to) {
    GameClient* client = m_repredictionFrame.client;
    if (!client || !m_gameplay || !m_gameplay->m_playerSystem) return {};
    return client->GetControllerReplays(scope, from, to, m_gameplay->m_playerSystem);
}

void GameScene::BeginCorrectionSmoothing(Scope& scope, float smoothing) {
    // Cleared first, so that a scene without vehicles leaves null here and EndCorrectionSmoothing
    // has nothing to finish.
    m_correctionBackups = nullptr;
    if (m_gameplay && m_gameplay->m_vehicles)
        m_correctionBackups = m_gameplay->m_vehicles->BeginCorrectionSmoothing(scope, smoothing);
}

void GameScene::EndCorrectionSmoothing() {
    if (m_gameplay && m_gameplay->m_vehicles && m_correctionBackups)
        m_gameplay->m_vehicles->EndCorrectionSmoothing(m_correctionBackups);
    // The pointer is dropped even if the vehicles are gone, so one set of backups is never ended
    // twice.
    m_correctionBackups = nullptr;
}

// One block serves both buffers: words 0 to kBufferWords - 1 are the partial buffer, and the next
// kBufferWords are the backup. It is allocated on first use and then kept.
u64* GameScene::PartialBuffer() {
    if (!m_repredictionBuffers)
        m_repredictionBuffers = m_repredictionScope.Alloc<u64>(2 * Simulation::kBufferWords);
    return m_repredictionBuffers;
}

u64* GameScene::BackupBuffer() {
    u64* buffers = PartialBuffer();
    // A failed allocation has to stay null; adding the offset to it would give a pointer that
    // looks valid.
    return buffers ? buffers + Simulation::kBufferWords : nullptr;
}

}  // namespace tavik
