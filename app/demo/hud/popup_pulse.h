#pragma once
// The pulse of a popup's graphics: a size written in an element's markup
// swings between a fraction of the element's own size and that size.
#include <string>

namespace tavik {

// In rml, the value of the first `name="..."` becomes the pulsed size of the
// element's own attribute value: between attribute * pulseScale and the
// attribute as wave goes from 0 to 1. Nothing changes (false) unless the
// quoted value is a positive integer and the attribute a finite number.
bool RewritePulseSize(std::string& rml, const char* name, const char* attribute, float pulseScale, float wave);

}  // namespace tavik
