/*
 * Checks the input twice: as one bytecode container that must be written back byte for byte, and
 * as two blobs that build a pack in a stream-format pool. A container that does not parse, or an
 * input that does not split in two, is a pass.
 */
#include "fuzz/sfmt_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_bytecode.h"
#include "fuzz/shim_device.h"
#include "fuzz/two_blobs.h"
#include "gx/gpu_stream_formats_d11.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::fuzz {

namespace {

bool RunContainer(const u8* data, size_t size) {
    d3d11shim::Bytecode parsed;
    if (!d3d11shim::ParseBytecode(data, size, &parsed)) return true;
    const std::vector<unsigned char> again = d3d11shim::WriteBytecode(parsed);
    return again.size() == size && std::memcmp(again.data(), data, size) == 0;
}

}  // namespace

bool RunStreamFormatInput(const u8* data, size_t size) {
    if (!RunContainer(data, size)) return false;
    std::vector<u8> blob0, blob1;
    if (!SplitTwoBlobs(data, size, blob0, blob1)) return true;
    void* blobs[2] = {blob0.data(), blob1.data()};
    const u32 sizes[2] = {u32(blob0.size()), u32(blob1.size())};

    const long before = d3d11shim::LiveObjects(d3d11shim::ObjectType::InputLayout);
    LocalScope<4096> scope("sfmt fuzz");
    gx::StreamAssemblerPoolD11 pool(StandInDevice(), scope, 7);
    const s32 slot = pool.Acquire(2, blobs, sizes, "fuzz.sfmt");
    bool ok = true;
    if (slot >= 0) {
        // Every format's id leads back to it, and each of its vertex formats
        // to its own layout slot.
        const gx::StreamAssemblerPoolD11::Pack* pack = pool.PackAt(slot);
        // The limits keep both indices inside the id: k is shifted by 19, so 0x1FFF still fits in
        // 32 bits while 0x2000 would wrap to zero.
        for (u32 i = 0; ok && pack && i < pack->count && i <= 0xFFFF; ++i) {
            const u32 id = gx::StreamAssemblerPoolD11::MakeId(u32(slot), i);
            u32 first = 0, second = 0;
            ok = pool.GetStreamCounts(id, &first, &second) && first == pack->formats[i].firstStreams;
            for (u32 k = 0; ok && k < pack->formats[i].numVertexFormats && k < 0x2000; ++k)
                ok = pool.GetInputLayout(id | k << 19) == pack->formats[i].layouts[k];
        }
        pool.Release(slot);
    }
    // Also checked when Acquire refused the blobs, so a failed pack must not stay counted.
    ok = ok && pool.NumPacks() == 0;
    // The pool is still alive here, so the layouts must have gone through Release or a failed
    // Acquire, not through the pool's destructor.
    return ok && d3d11shim::LiveObjects(d3d11shim::ObjectType::InputLayout) == before;
}

}  // namespace tavik::fuzz
