/*
 * Keeps pointers to one asset scope and one device, and reports the object's construction and
 * destruction through ReportServiceLife.
 */
#include "tavik/rendering/physics_debug_renderer.h"

#include "tavik/core/service_life.h"

namespace tavik {

PhysicsDebugRenderer::PhysicsDebugRenderer() { internal::ReportServiceLife("PhysicsDebugRenderer", this, true); }

PhysicsDebugRenderer::~PhysicsDebugRenderer() { internal::ReportServiceLife("PhysicsDebugRenderer", this, false); }

void PhysicsDebugRenderer::Init(AssetScope& assets, gx::GpuDevice& device) {
    // The device pointer doubles as the initialised flag, so a second Init trips this assertion.
    tqAssertMsg(!m_device, "!m_device");
    m_assets = &assets;
    m_device = &device;
}

}  // namespace tavik
