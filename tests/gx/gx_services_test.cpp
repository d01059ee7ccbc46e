// The graphics services built in the order their owner builds them go down
// in exactly the reverse order, leaving no GPU id behind.
#include "gx/gx_fixture.h"
#include "tavik/gx/model_factory.h"
#include "tavik/rendering/gx_debug_draw.h"
#include "tavik/rendering/physics_debug_renderer.h"

namespace tavik {
namespace {

class GxServicesTest : public test::GxFixture {};

TEST_F(GxServicesTest, ServicesGoDownInReverseOrder) {
    // The test framework has already run SetUp once, so that first GpuInterface goes down before
    // the journal starts and leaves no line in it. The SetUp call below then builds a fresh scope
    // under the journal.
    EndScope();
    test::ServiceJournal journal;
    SetUp();
    Scope& scope = GetScope();
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    auto* textures = scope.New<TextureFactory>(device);
    auto* buffers = scope.New<BufferFactory>(device);
    auto* materials = scope.New<MaterialPackFactory>(device, textures, buffers);
    auto* geometry = scope.New<GeometryFactory>(device);
    scope.New<ModelFactory>(device, materials, geometry);
    scope.New<PhysicsDebugRenderer>();
    scope.New<GxDebugDrawRenderer>(scope, *device);
    scope.New<GxDebugDrawContext[]>(2);
    // Unwinding here lets the journal be read inside the test. TearDown calls EndScope again,
    // which then does nothing because both the scope and the assets pointer are null.
    EndScope();

    const std::vector<std::string> built = {
        "+GpuInterface",        "+GpuDevice",        "+TextureFactory",  "+BufferFactory",
        "+MaterialPackFactory", "+GeometryFactory",  "+ModelFactory",    "+PhysicsDebugRenderer",
        "+DebugDrawRenderer",   "+DebugDrawContext", "+DebugDrawContext"};
    std::vector<std::string> expected = built;
    // Swapping the sign while walking backwards turns +GpuDevice into -GpuDevice, so 11 built
    // lines give 22 expected ones, ending with -GpuInterface.
    for (auto it = built.rbegin(); it != built.rend(); ++it) expected.push_back("-" + it->substr(1));
    EXPECT_EQ(journal.Lines(), expected);
}

}  // namespace
}  // namespace tavik
