// Shader objects of a pack's programs over the stand-in's bytecode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d11/d3d11_bytecode.h"
#include "gx/gpu_shaders_d11.h"
#include "gx/shim_device_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::ProgramType;
using gx::ShaderPackPool;

// Packs small shader programs into a blob and checks which of them ShaderPackPool::Create turns
// into shader objects. Blob stores each program as a 4-byte size followed by its bytes and reports
// where every record starts. The tests pass such an offset, with the blob and its size, to Create
// on the fixture's device. A program of another type, an empty pixel program and a record that
// reaches past the blob have to give null.
class GpuShadersTest : public test::ShimDeviceTest {
protected:
    // A GPU blob holding one code record per program, at the offsets given back.
    std::vector<u8> Blob(const std::vector<std::vector<unsigned char>>& programs, std::vector<u32>* offsets) {
        std::vector<u8> blob;
        for (const auto& p : programs) {
            offsets->push_back(u32(blob.size()));
            const u32 size = u32(p.size());
            blob.insert(blob.end(), reinterpret_cast<const u8*>(&size), reinterpret_cast<const u8*>(&size) + 4);
            blob.insert(blob.end(), p.begin(), p.end());
        }
        return blob;
    }
};

TEST_F(GpuShadersTest, ProgramsBecomeShadersOfTheirType) {
    d3d11shim::Bytecode vs, ps;
    vs.type = d3d11shim::ShaderType::Vertex;
    ps.type = d3d11shim::ShaderType::Pixel;
    std::vector<u32> at;
    // The empty third program still gets a record, a size of 0 with nothing behind it, so at[2]
    // lies four bytes before the end of the blob.
    const std::vector<u8> blob = Blob({d3d11shim::WriteBytecode(vs), d3d11shim::WriteBytecode(ps), {}}, &at);
    IUnknown* v = ShaderPackPool::Create(ProgramType::Vertex, at[0], blob.data(), u32(blob.size()), m_device);
    IUnknown* p = ShaderPackPool::Create(ProgramType::Pixel, at[1], blob.data(), u32(blob.size()), m_device);
    EXPECT_NE(v, nullptr);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(ShaderPackPool::Create(ProgramType::Hull, at[0], blob.data(), u32(blob.size()), m_device), nullptr)
        << "a vertex program is no hull shader";
    // Drops the calls of the creations above, so that the journal check below sees the empty pixel
    // program alone.
    d3d11shim::ClearJournal();
    EXPECT_EQ(ShaderPackPool::Create(ProgramType::Pixel, at[2], blob.data(), u32(blob.size()), m_device), nullptr);
    EXPECT_TRUE(d3d11shim::Journal().empty()) << "an empty pixel program makes no call";
    v->Release();
    p->Release();
}

TEST_F(GpuShadersTest, ARecordOutsideTheBlobIsNotRead) {
    std::vector<u32> at;
    d3d11shim::Bytecode vs;
    std::vector<u8> blob = Blob({d3d11shim::WriteBytecode(vs)}, &at);
    const u32 huge = 0xFFFFFFF0u;
    // Overwrites the size field of the only record, so the record claims far more bytes than the
    // blob has.
    std::memcpy(blob.data(), &huge, 4);
    test::LogCapture log;
    EXPECT_EQ(ShaderPackPool::Create(ProgramType::Vertex, 0, blob.data(), u32(blob.size()), m_device), nullptr);
    // Two bytes before the end there is not even room for the 4-byte size.
    EXPECT_EQ(
        ShaderPackPool::Create(ProgramType::Vertex, u32(blob.size()) - 2, blob.data(), u32(blob.size()), m_device),
        nullptr);
    EXPECT_EQ(log.Count("ERROR : Asset : shader pack: damaged data"), 2);
}

}  // namespace
}  // namespace tavik
