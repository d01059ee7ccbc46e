#pragma once
// Energy cells: every point of the track's point clouds is a cell with a
// fill value in [0, 1]. A vehicle within 5 units of a live cell drains it
// and gains energy; a drained cell refills over time. Surfaces switch on and
// off with their sector's level.
#include "config/race_rules.h"
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class GameVehicleSystem;
class Scope;
class Track;
struct SectorStageOutput;
struct TrackPointCloud;

struct SectorCellComponent {
    GameVehicleId vehicle;
};

class SectorCellsSystem : public Table<SectorCellComponent, SectorCellComponentId, SectorCellsSystem> {
public:
    static constexpr u32 kSectors = 4;
    static constexpr float kTouchRadius = 5.0f;

    struct SectorCellOutput {
        EnergyComponentId energy;
        float amount = 0.0f;
    };
    using TickResult = ArrayView<SectorCellOutput>;

    SectorCellsSystem(Scope& scope, u32 capacity, const RaceRules* rules = nullptr)
        : Table(scope, capacity), m_raceRules(rules) {}
    ~SectorCellsSystem();
    SectorCellsSystem(const SectorCellsSystem&) = delete;
    SectorCellsSystem& operator=(const SectorCellsSystem&) = delete;

    // Every cell at 1, surfaces switched by the rules' level 0. Once per
    // system; false, with no cells at all, for a cloud whose point ids lie
    // outside the track's point count.
    bool InitializeScene(Track& track);
    // The sectors whose level changed.
    void ApplySectorStages(ArrayView<const SectorStageOutput> stages);
    // ownerTeam and level per sector (-1 and 0 without sector ownership).
    TickResult PostTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                        const s32 (&ownerTeam)[4], const u32 (&level)[4], u32 sectorCount = kSectors);
    void SetCellsEnabled(u32 sector, u32 type, bool enabled);
    void FillPointCloud(const TrackPointCloud& cloud, float value);

    // Taken once per frame before the ticks change the cells; the frame's
    // view of them releases it.
    void Lock() { m_cellsLock.Lock(); }
    Futex& CellsLock() { return m_cellsLock; }
    ArrayView<float> EnergyCells() const { return m_energyCells; }
    // Cells waiting to refill; null without a refill rate.
    const rde::vector<u32>* DepletedCells() const { return m_depletedCells; }

private:
    const RaceRules& Rules() const;

    const RaceRules* m_raceRules = nullptr;
    ArrayView<float> m_energyCells;
    rde::vector<u32>* m_depletedCells = nullptr;
    Track* m_track = nullptr;
    Futex m_cellsLock;
};

}  // namespace tavik

tqREFLECT(tavik::SectorCellComponent, "struct tavik::SectorCellComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::SectorCellComponent>>());
tqREFLECT(tavik::SectorCellsSystem, "class tavik::SectorCellsSystem", ::tavik::bind::NotConstructible());
