#pragma once
// What a lesson hands the HUD each frame: the nodes and groups it hides and
// the groups it toggles after a delay. The lesson writes it in the frame
// scope; the vehicle HUD reads it.
#include "tavik/core/array.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// A HUD group's visibility and the seconds until it flips (0: none pending).
struct DelayedToggle {
    rde::string name;
    float delay = 0.0f;
    bool state = false;
};

// The HUD's record of a module for one frame, in the frame scope.
struct TutorialModuleVisual {
    ArrayView<rde::string> hiddenNodes;
    ArrayView<rde::string> hiddenGroups;
    ArrayView<DelayedToggle> toggles;
};

}  // namespace tavik
