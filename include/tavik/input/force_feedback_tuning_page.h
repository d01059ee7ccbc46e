#pragma once
// The page of sliders that edits a wheel's force-feedback tuning, shown by
// the controls editor's "Force Feedback" dialog and the controller task's
// own window. Draws into the current ImGui window.
#include "tavik/core/types.h"
#include "tavik/input/force_feedback_tuning.h"

namespace tavik {

void DrawForceFeedbackTuning(ForceFeedbackTuning& tuning);
// Shows value * 100 from 0 to 100 ("%.0f%%") and stores value / 100.
bool PercentSlider(const char* label, float* value);

}  // namespace tavik
