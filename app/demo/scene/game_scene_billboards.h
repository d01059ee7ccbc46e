#pragma once
// The players' sector screens through the scene's lifecycle: placement from
// the world's nodes, markup, graphics, the markup pass and the releases.
#include "scene/game_scene.h"

namespace tavik {

class TrackSectorBillboards;

// Each player's screens take their placement from the world's nodes.
void ConnectSectorBillboardScreens(GameScene& scene);
void InitializeSectorBillboardsMarkup(GameScene& scene, Scope& scope);
// Also hands the render data the track whose point ranges it uploads by.
void InitializeSectorBillboardsGraphics(GameScene& scene, Scope& scope, gx::GpuDevice& gpu, MenuRenderer* menu);
void DisposeSectorBillboardsMarkup(GameScene& scene);
void DisposeSectorBillboardsGraphics(GameScene& scene, gx::GpuDevice& gpu);
// The viewer's texts into the player's screens; nothing without the frame's
// checkpoint record of the vehicle or its sector data.
void RenderSectorBillboardsMarkup(Scope& frameScope, MarkupDrawList& list, TrackSectorBillboards* billboards,
                                  const GameVisual& visual, u32 vehicleIndex);

}  // namespace tavik
