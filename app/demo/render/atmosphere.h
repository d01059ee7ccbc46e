#pragma once
// The render pipeline's sky settings: sun and scattering constants, as the
// pipeline's developer window labels them, and the wet flag. The record is
// the sky renderer's cache key, compared byte for byte: 16 floats, no padding.
#include "tavik/core/types.h"

namespace tavik {

struct AtmosphereParams {
    float sunDirection[3];    // "Sun Angle": (0.694, 0.19, 0.964) normalised
    float sunIntensity;       // "Sun Intensity"
    float sunHack;            // "Sun Hack": scales the returned sun light only
    float rayleigh[3];        // "Rayleigh R", "Rayleigh G", "Rayleigh B", 1e-6 per metre
    float mie[3];             // "Mie R", "Mie G", "Mie B", 1e-6 per metre
    float rayleighThickness;  // "Rayleigh Thickness", m
    float mieThickness;       // "Mie Thickness", m
    float planetRadius;       // m
    float atmosphereRadius;   // m
    float wet;                // the wet flag, 0 or 1, copied in before each cache update
};
static_assert(sizeof(AtmosphereParams) == 64);

inline constexpr AtmosphereParams kDefaultAtmosphere = {{0.5769264f, 0.1579482f, 0.8013790f},
                                                        50.0f,
                                                        1.0f,
                                                        {5.5f, 13.0f, 22.4f},
                                                        {21.0f, 21.0f, 21.0f},
                                                        7994.0f,
                                                        1200.0f,
                                                        6360000.0f,
                                                        6420000.0f,
                                                        0.0f};

// The pipeline's one instance, edited in place by its developer window on
// the window thread, which also renders with it.
inline AtmosphereParams g_atmosphere = kDefaultAtmosphere;
// The window's "Sun Angle" (radians): kept beside the key, so editing it
// never re-renders the sky.
inline float g_sunAngle = 0.0f;

}  // namespace tavik
