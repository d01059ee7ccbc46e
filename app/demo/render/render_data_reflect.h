#pragma once
// What scripts and the property grid see of the render data. Every unit that
// builds a record naming the render data (its own, the scene's) includes this,
// with the starting line's declaration, so each of them links the same
// records whatever else its unity batch holds.
#include "render/render_data.h"
#include "track/starting_line_reflect.h"

tqREFLECT(tavik::RenderData, "class tavik::RenderData", tqFIELD(m_vehicleModels), tqFIELD(m_uiScene),
          tqFIELD(m_visualTime), tqFIELD(m_startLine), tqFIELD(m_trackCheckpointUI), tqFIELD(m_trackCheckpointModels),
          tqFIELD(m_trackSectorBarriers), tqFIELD(m_playerVehicleMirrors), tqFIELD(m_loadingIcon),
          tqFIELD(m_vehiceTrailRenderer), tqFIELD(m_dynamicProbes), bind::RefuseDefault());
