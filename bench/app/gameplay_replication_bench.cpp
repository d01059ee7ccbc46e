// The populated race with 20 vehicles written through the gameplay records'
// compile-time writers and through the member walk they stand in for, side
// by side: every system's members and table rows in stream order, then the
// race. The walk runs on copies of the records without their writers, so it
// walks nested records too (the checkpoint lists' elements, which their list
// callbacks write, keep theirs). The summary gives ns per image, the walk's
// cost relative to the writers and the image size in bits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "app/gameplay/populated_race.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::bench {
namespace {

constexpr s32 kVehicles = 20;
constexpr u32 kWords = 1u << 16;

// Copies of the records reached from a type, their writers taken off and
// their sub-objects pointing at copies.
class WalkRecords {
public:
    const bind::TypeBinding& Of(const bind::TypeBinding& type) {
        if (auto it = m_copies.find(&type); it != m_copies.end()) return it->second->type;
        Copy& c = *m_copies.emplace(&type, std::make_unique<Copy>()).first->second;
        c.type = type;
        c.type.serializeCustom = nullptr;
        c.members.assign(type.members.Data(), type.members.Data() + type.members.Size());
        for (bind::DataBinding& d : c.members)
            if (d.format.IsSubObject() && d.format.extra.subObject) d.format.extra.subObject = &Of(*d.format.extra.subObject);
        c.type.members = ArrayView<const bind::DataBinding>(c.members.data(), u32(c.members.size()));
        return c.type;
    }

private:
    struct Copy {
        bind::TypeBinding type;
        std::vector<bind::DataBinding> members;
    };
    std::map<const bind::TypeBinding*, std::unique_ptr<Copy>> m_copies;
};

// One system as its table callbacks write it, through the given records.
template <class System>
void WriteSystem(BitStream<1>& out, const System& t, WalkRecords* walk) {
    auto record = [&](const bind::TypeBinding* type) { return walk && type ? &walk->Of(*type) : type; };
    if (const bind::TypeBinding* owner = record(t.OwnerType()); internal::TypeReplicates(owner))
        SerializeObjectFramed(out, &t, *owner);
    if (const bind::TypeBinding* row = record(t.ComponentTypeRecord()); internal::TypeReplicates(row))
        TableBase::SerializeTable(out, MaskedArrayIteratorBase(t.Capacity(), t.Base().Masks()), t.Count(),
                                  t.Capacity(), sizeof(typename System::ComponentType), t.Rows(), *row);
}

// The gameplay's systems in stream order (the vehicles' own records aside:
// they keep their hand-written writers), then the race.
void WriteGameplay(BitStream<1>& out, const GameplayData& g, WalkRecords* walk) {
    auto all = [&](const auto*... systems) { (WriteSystem(out, *systems, walk), ...); };
    all(g.m_playerSystem, g.m_energySystem, g.m_plasmaSystem, g.m_windSystem, g.m_wrongWaySystem, g.m_boosterSystem,
        g.m_fusionSystem, g.m_upgradesSystem, g.m_kersSystem, g.m_gliderSystem, g.m_sectorUpgradeSystem,
        g.m_sectorCellsSystem, g.m_sectorPadSystem, g.m_checkpointSystem, g.m_resetSystem, g.m_deathzoneSystem,
        g.m_trackAbilitySystem, g.m_trackEffectSystem, g.m_areaOfEffectSystem);
    const bind::TypeBinding& race = bind::TypeOf<RaceState>();
    SerializeObjectFramed(out, g.m_gameplay.Get(), walk ? walk->Of(race) : race);
}

struct Results {
    std::map<const char*, double> ns;
    std::map<const char*, u64> bits;
    std::map<const char*, std::vector<u64>> images;
    ~Results() {
        if (ns.size() < 2) return;
        printf("\nthe race with %d vehicles, ns per image (x = times the writers' cost), image bits; images %s\n",
               kVehicles, images["writers"] == images["member walk"] ? "identical" : "DIFFER");
        for (const char* row : {"writers", "member walk"})
            printf("%-12s %10.0f (%5.2fx) %8llu\n", row, ns[row], ns[row] / ns["writers"],
                   static_cast<unsigned long long>(bits[row]));
    }
} s_results;

void Measure(benchmark::State& state, const char* name, bool walked) {
    // The player table makes two of them.
    test::PopulatedRace race(kVehicles - 2);
    if (race.Data().m_vehicles->Count() != u32(kVehicles)) state.SkipWithError("vehicles missing");
    WalkRecords copies;
    WalkRecords* walk = walked ? &copies : nullptr;
    std::vector<u64> words(kWords);
    u64 bits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        BitStream<1> out(words.data(), kWords);
        WriteGameplay(out, race.Data(), walk);
        if (out.error) state.SkipWithError("image refused");
        bits = out.BitPosition();
        benchmark::ClobberMemory();
    }
    s_results.ns[name] = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                         static_cast<double>(state.iterations());
    s_results.bits[name] = bits;
    s_results.images[name].assign(words.begin(), words.begin() + (bits + 63) / 64);
    state.counters["bits"] = static_cast<double>(bits);
}

void BM_GameplayWriters(benchmark::State& state) { Measure(state, "writers", false); }
void BM_GameplayMemberWalk(benchmark::State& state) { Measure(state, "member walk", true); }

// The writers first: the walk is reported against them.
BENCHMARK(BM_GameplayWriters);
BENCHMARK(BM_GameplayMemberWalk);

}  // namespace
}  // namespace tavik::bench
