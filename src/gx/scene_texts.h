/*
 * Holds the scene's log texts as printf-style formats, so the arguments at each use must match the
 * specifiers in number, order and type.
 */
#pragma once
// The draw-item scene's refusals, logged at ERROR on channel "Scene".

#define tqSCENE_CHANNEL "Scene"

#define tqSCENE_NO_SLOT "%s: layer id 0x%08x names no allocated layer slot\n"
#define tqSCENE_SLOT_TAKEN "AddScenes: layer slot %u already holds a layer\n"
#define tqSCENE_NOT_LIVE "RemoveScenes: layer id 0x%08x is not the live layer of its slot\n"
#define tqSCENE_NO_LAYERS "%s: no layer given\n"
#define tqSCENE_STILL_LIVE "ReleaseLayer: layer slot %u still holds a layer; remove it first\n"
#define tqSCENE_BAD_DEPENDENCY "AddDependency: 0x%08x on 0x%08x does not name two live layers\n"
// The limit is written into the text; change it together with the camera check.
#define tqSCENE_TOO_MANY_CAMERAS "%s: %u cameras, at most 63\n"
#define tqSCENE_BAD_PIPELINE "%s: camera %u names pipeline %u of %u\n"
