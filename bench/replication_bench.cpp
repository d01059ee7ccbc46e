// Replication images of a 20-member record: the generic member-by-member
// bit writer and reader against memcpy of the same records (the physical
// limit) and against a hand-written byte-aligned writer and reader, side by
// side. Each iteration moves a batch of records; the summary gives ns per
// record and each one's cost relative to memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tavik/core/bind.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::bench {

// A vehicle snapshot row: 20 members of the usual kinds.
struct VehicleSnapshot {
    u32 id = 0;
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float yaw = 0, pitch = 0, roll = 0;
    float throttle = 0, brake = 0, steer = 0;
    u16 rpm = 0;
    u16 sector = 0;
    s32 lap = 0;
    u8 flags = 0;
    bool boost = false, pit = false, finished = false;
};
// The members fill the 64 bytes without padding: 48 for the floats, 4 for id, 2 each for rpm and
// sector, 4 for lap and 4 for the single bytes. So memcpy moves nothing but real data.
static_assert(sizeof(VehicleSnapshot) == 64);

}  // namespace tavik::bench

// The widths add up to 243 bits a record, against 512 in memory. The fractions are rounded to
// their range: a position between -1000 and 1000 in 20 bits has steps of about 0.002.
tqREFLECT(tavik::bench::VehicleSnapshot, "struct tavik::bench::VehicleSnapshot", tqFIELD(id, bind::DataFormatRaw(32)),
          tqFIELD(x, bind::DataFormatFraction(-1000, 1000, 20)), tqFIELD(y, bind::DataFormatFraction(-1000, 1000, 20)),
          tqFIELD(z, bind::DataFormatFraction(-1000, 1000, 20)), tqFIELD(vx, bind::DataFormatFraction(-100, 100, 16)),
          tqFIELD(vy, bind::DataFormatFraction(-100, 100, 16)), tqFIELD(vz, bind::DataFormatFraction(-100, 100, 16)),
          tqFIELD(yaw, bind::DataFormatFraction(-4, 4, 12)), tqFIELD(pitch, bind::DataFormatFraction(-4, 4, 12)),
          tqFIELD(roll, bind::DataFormatFraction(-4, 4, 12)), tqFIELD(throttle, bind::DataFormatFraction(0, 1, 8)),
          tqFIELD(brake, bind::DataFormatFraction(0, 1, 8)), tqFIELD(steer, bind::DataFormatFraction(-1, 1, 8)),
          tqFIELD(rpm, bind::DataFormatRaw(14)), tqFIELD(sector, bind::DataFormatRaw(10)),
          tqFIELD(lap, bind::DataFormatIntRange(0, 255, 8)), tqFIELD(flags, bind::DataFormatRaw(8)),
          tqFIELD(boost, bind::DataFormatRaw(1)), tqFIELD(pit, bind::DataFormatRaw(1)),
          tqFIELD(finished, bind::DataFormatRaw(1)));

namespace tavik::bench {
namespace {

constexpr int kBatch = 256;
// Eight 64-bit words a record are 512 bits, as much as the record takes in memory, and 8 words are
// left over at the end.
constexpr u32 kWords = kBatch * 8 + 8;  // room for every record's image

// Values vary with i but stay inside the ranges of the reflected formats: at i = 255, x is 492.5,
// z is 390 and rpm is 7,335, which fits in 14 bits. A new value has to keep to its range as well.
std::vector<VehicleSnapshot> MakeRecords() {
    std::vector<VehicleSnapshot> r(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        VehicleSnapshot& v = r[i];
        const float f = static_cast<float>(i);
        v.id = 1000 + i;
        v.x = f * 3.5f - 400;
        v.y = f * 0.25f;
        v.z = 900 - f * 2;
        v.vx = f / 4 - 30;
        v.vy = 1.5f;
        v.vz = -f / 8;
        v.yaw = f / 100;
        v.pitch = -0.1f;
        v.roll = 0.05f;
        v.throttle = (i % 10) / 10.0f;
        v.brake = 0;
        v.steer = (i % 7) / 7.0f - 0.5f;
        v.rpm = static_cast<u16>(3000 + i * 17);
        v.sector = static_cast<u16>(i % 1000);
        v.lap = i % 50;
        v.flags = static_cast<u8>(i);
        v.boost = i & 1;
        v.pit = i % 13 == 0;
        v.finished = false;
    }
    return r;
}

// The hand-written writer a programmer would write for this one record:
// every member in its own bytes, no quantisation.
template <class T>
u8* Put(u8* out, const T& v) {
    // A record's bytes come to 62, so the second one starts at an offset that is not a multiple of
    // 4. memcpy allows that; storing through a float pointer would not.
    memcpy(out, &v, sizeof(T));
    return out + sizeof(T);
}
template <class T>
const u8* Get(const u8* in, T& v) {
    memcpy(&v, in, sizeof(T));
    return in + sizeof(T);
}
u8* WriteBytes(u8* o, const VehicleSnapshot& v) {
    for (float f : {v.x, v.y, v.z, v.vx, v.vy, v.vz, v.yaw, v.pitch, v.roll, v.throttle, v.brake, v.steer})
        o = Put(o, f);
    o = Put(o, v.id);
    o = Put(o, v.rpm);
    o = Put(o, v.sector);
    o = Put(o, v.lap);
    o = Put(o, v.flags);
    // Packs the three bools into bits 0, 1 and 2: boost and finished without pit give 1 | 4 = 5.
    // The shifts bind tighter than the ors.
    const u8 bits = static_cast<u8>(v.boost | v.pit << 1 | v.finished << 2);
    return Put(o, bits);
}
// Nothing in the bytes says which member comes next, so the order here must match WriteBytes
// exactly. Returns the start of the next record.
const u8* ReadBytes(const u8* in, VehicleSnapshot& v) {
    for (float* f : {&v.x, &v.y, &v.z, &v.vx, &v.vy, &v.vz, &v.yaw, &v.pitch, &v.roll, &v.throttle, &v.brake, &v.steer})
        in = Get(in, *f);
    in = Get(in, v.id);
    in = Get(in, v.rpm);
    in = Get(in, v.sector);
    in = Get(in, v.lap);
    in = Get(in, v.flags);
    u8 bits;
    in = Get(in, bits);
    v.boost = bits & 1;
    // Gives 0 or 2, which the conversion to bool turns into false or true.
    v.pit = bits & 2;
    v.finished = bits & 4;
    return in;
}

std::map<std::string, double>& Results() {
    static std::map<std::string, double> r;
    return r;
}

// The rows in printing order. Each name must equal the one its benchmark passes to Measure, or the
// row is left out of the summary.
const char* kRows[] = {"memcpy", "bytes write", "bytes read", "BitStream write", "BitStream read"};

struct Summary {
    // Calling Results here builds the map before this object is complete, so the map is destroyed
    // later and the destructor can still print from it at exit.
    Summary() { Results(); }
    ~Summary() {
        auto& r = Results();
        // Every ratio divides by the memcpy time, so without that run, as when a filter leaves it
        // out, nothing is printed.
        if (!r.count("memcpy")) return;
        printf("\nns per record (x = times the memcpy cost)\n");
        for (const char* row : kRows)
            if (r.count(row)) printf("%-16s %8.2f (%6.1fx)\n", row, r[row], r[row] / r["memcpy"]);
    }
} s_summary;

template <class Body>
void Measure(benchmark::State& state, const char* name, u64 bytesPerBatch, Body&& body) {
    // Takes its own time around the loop, as the summary needs the figure. 100 iterations in
    // 256,000 ns are 2,560 ns a batch, or 10 ns a record.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      (static_cast<double>(state.iterations()) * kBatch);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * bytesPerBatch);
    // The library may call a benchmark several times while it looks for a good iteration count;
    // each call overwrites the last, so the final run stands.
    Results()[name] = ns;
    if (Results().count("memcpy")) state.counters["x_memcpy"] = ns / Results()["memcpy"];
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<VehicleSnapshot> in = MakeRecords();
    std::vector<VehicleSnapshot> out(kBatch);
    Measure(state, "memcpy", sizeof(VehicleSnapshot) * kBatch, [&] {
        memcpy(out.data(), in.data(), sizeof(VehicleSnapshot) * kBatch);
        benchmark::ClobberMemory();
    });
}

void BM_BytesWrite(benchmark::State& state) {
    const std::vector<VehicleSnapshot> in = MakeRecords();
    std::vector<u8> buffer(sizeof(VehicleSnapshot) * kBatch);
    // The byte count is the size of the records in memory, not of the image written, so that bytes
    // per second compare across all five benchmarks.
    Measure(state, "bytes write", sizeof(VehicleSnapshot) * kBatch, [&] {
        u8* o = buffer.data();
        for (const VehicleSnapshot& v : in) o = WriteBytes(o, v);
        benchmark::ClobberMemory();
    });
}

void BM_BytesRead(benchmark::State& state) {
    const std::vector<VehicleSnapshot> in = MakeRecords();
    std::vector<u8> buffer(sizeof(VehicleSnapshot) * kBatch);
    u8* o = buffer.data();
    // Filled once before the clock starts, so that only the reading is measured.
    for (const VehicleSnapshot& v : in) o = WriteBytes(o, v);
    std::vector<VehicleSnapshot> out(kBatch);
    Measure(state, "bytes read", sizeof(VehicleSnapshot) * kBatch, [&] {
        const u8* p = buffer.data();
        for (VehicleSnapshot& v : out) p = ReadBytes(p, v);
        benchmark::ClobberMemory();
    });
}

void BM_BitStreamWrite(benchmark::State& state) {
    const bind::TypeBinding& type = bind::TypeOf<VehicleSnapshot>();
    const std::vector<VehicleSnapshot> in = MakeRecords();
    std::vector<u64> words(kWords);
    Measure(state, "BitStream write", sizeof(VehicleSnapshot) * kBatch, [&] {
        // A new stream for each batch starts again at the first word; otherwise the second batch
        // would carry on behind the first.
        BitStream<1> s(words.data(), kWords);
        for (const VehicleSnapshot& v : in) SerializeObject(s, &v, type);
        // Looked at once a batch rather than once a record, which keeps the check out of the
        // per-record cost. A failure marks the whole run as an error.
        if (s.error) state.SkipWithError("stream full");
        benchmark::ClobberMemory();
    });
}

void BM_BitStreamRead(benchmark::State& state) {
    const bind::TypeBinding& type = bind::TypeOf<VehicleSnapshot>();
    const std::vector<VehicleSnapshot> in = MakeRecords();
    std::vector<u64> words(kWords);
    BitStream<1> w(words.data(), kWords);
    for (const VehicleSnapshot& v : in) SerializeObject(w, &v, type);
    // The whole batch's length in bits divided by 256, so this is an average per record.
    state.counters["bits_per_record"] = static_cast<double>(w.BitPosition()) / kBatch;
    std::vector<VehicleSnapshot> out(kBatch);
    Measure(state, "BitStream read", sizeof(VehicleSnapshot) * kBatch, [&] {
        BitStream<0> s(words.data(), kWords);
        for (VehicleSnapshot& v : out) DeserializeObject(s, &v, type);
        if (s.error) state.SkipWithError("image refused");
        benchmark::ClobberMemory();
    });
}

// memcpy first: the others report their cost relative to it.
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BytesWrite);
BENCHMARK(BM_BytesRead);
BENCHMARK(BM_BitStreamWrite);
BENCHMARK(BM_BitStreamRead);

}  // namespace
}  // namespace tavik::bench

tqREGISTER_TYPE(tavik::bench::VehicleSnapshot);
