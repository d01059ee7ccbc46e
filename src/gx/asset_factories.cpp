// The asset factories of the GPU's assets. Each reports its life so owners
// can check their build and teardown order.
#include "tavik/core/service_life.h"
#include "tavik/gx/model_factory.h"

namespace tavik {

TextureFactory::TextureFactory(gx::GpuDevice* device) : m_device(device) {
    internal::ReportServiceLife("TextureFactory", this, true);
}
TextureFactory::~TextureFactory() { internal::ReportServiceLife("TextureFactory", this, false); }

BufferFactory::BufferFactory(gx::GpuDevice* device) : m_device(device) {
    internal::ReportServiceLife("BufferFactory", this, true);
}
BufferFactory::~BufferFactory() { internal::ReportServiceLife("BufferFactory", this, false); }

GeometryFactory::GeometryFactory(gx::GpuDevice* device) : m_device(device) {
    internal::ReportServiceLife("GeometryFactory", this, true);
}
GeometryFactory::~GeometryFactory() {
    // Blobs of loads still in flight when the factory goes.
    FreeHeapBlobsOf(nullptr, true);
    internal::ReportServiceLife("GeometryFactory", this, false);
}

MaterialPackFactory::MaterialPackFactory(gx::GpuDevice* device, TextureFactory* textures, BufferFactory* buffers)
    : m_device(device), m_textures(textures), m_buffers(buffers) {
    internal::ReportServiceLife("MaterialPackFactory", this, true);
}
MaterialPackFactory::~MaterialPackFactory() { internal::ReportServiceLife("MaterialPackFactory", this, false); }

ModelFactory::ModelFactory(gx::GpuDevice* device, MaterialPackFactory* materials, GeometryFactory* geometry)
    : m_device(device), m_materials(materials), m_geometry(geometry) {
    internal::ReportServiceLife("ModelFactory", this, true);
}
ModelFactory::~ModelFactory() { internal::ReportServiceLife("ModelFactory", this, false); }

}  // namespace tavik
