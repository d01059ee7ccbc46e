#include "ai/vehicle_replay.h"

namespace tavik {

void VehicleReplay::StartRecording() {
    if (!m_finished) m_recording = true;
}

void VehicleReplay::WriteInputs(float elapsed, const UserInputRecord&) {
    if (!m_recording || m_finished) return;
    ++m_inputFrames;
    m_lastTime = elapsed;
}

void VehicleReplay::WriteSample(float time, const VehiclePhysicsResult&, const ReplaySampleExtras& extras) {
    if (m_finished) return;
    ++m_samples;
    m_lastTime = time;
    m_lastExtras = extras;
}

void VehicleReplay::FinishLap(float time, s32, s32) {
    if (m_finished) return;
    ++m_laps;
    m_lastTime = time;
}

void VehicleReplay::FinishRace(float time, bool suppressSave, ExpoCompetition*, GameVehicleId, JobPool*) {
    if (m_finished) return;
    m_finished = true;
    m_saveSuppressed = suppressSave;
    m_lastTime = time;
}

}  // namespace tavik
