#pragma once
// The force-feedback model: turns a player's feedback record (the vehicle's
// inputs and the player's tuning) into the effect values the wheel plays.
#include "gameplay/controller_feedback.h"

namespace tavik {

// Called once per local player per tick; the caller then copies outputs into
// the record. reset (or an inactive record) clears the record's inputs first
// and leaves a pure centring spring. outputs keeps the state between calls.
void ComputeFeedbackEffects(FeedbackEffectOutputs& outputs, VehicleFeedbackEffects& record, float dt, bool reset);

}  // namespace tavik
