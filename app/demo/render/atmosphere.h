#pragma once
// Defaults of the render pipeline's sky: sun and scattering constants, as
// the pipeline's developer window labels them.
#include "tavik/core/types.h"

namespace tavik {

struct AtmosphereParams {
    float sunDirection[3];    // "Sun Angle": (0.694, 0.19, 0.964) normalised
    float sunIntensity;       // "Sun Intensity"
    float sunHack;            // "Sun Hack"
    float rayleigh[3];        // "Rayleigh R", "Rayleigh G", "Rayleigh B"
    float mie[3];             // "Mie R", "Mie G", "Mie B"
    float rayleighThickness;  // "Rayleigh Thickness"
    float mieThickness;       // "Mie Thickness"
    float planetRadius;       // m
    float atmosphereRadius;   // m
};
static_assert(sizeof(AtmosphereParams) == 15 * sizeof(float));

inline constexpr AtmosphereParams kDefaultAtmosphere = {{0.5769264f, 0.1579482f, 0.8013790f},
                                                        50.0f,
                                                        1.0f,
                                                        {5.5f, 13.0f, 22.4f},
                                                        {21.0f, 21.0f, 21.0f},
                                                        7994.0f,
                                                        1200.0f,
                                                        6360000.0f,
                                                        6420000.0f};

}  // namespace tavik
