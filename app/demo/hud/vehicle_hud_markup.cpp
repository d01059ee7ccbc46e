// The vehicle HUD's text: "vehiclehud2.rml" loaded and measured part by
// part, the markup pass that writes the vehicle's values into it and
// re-renders the HUD's texture only when one changed, and its disposal.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/vehicle_hud.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/markup_document.h"
#include "tavik/ui/markup_draw_list.h"
#include "ui/race_time.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

// One row per panel, in the order of the vehicle's abilityType. RenderUi shows or hides all four
// columns but writes the number only into columns 2 and 3.
const char* const VehicleHud::kPanelCostIds[4][kCostElements] = {
    {"V_ENGINE_COST", "VU_TOP_LEFT_COST", "V_ENGINE_COST_TEXT", "VU_TOP_LEFT_COST_TEXT"},
    {"V_CAPACITOR_COST", "VU_BOTTOM_LEFT_COST", "V_CAPACITOR_COST_TEXT", "VU_BOTTOM_LEFT_COST_TEXT"},
    {"V_BOOST_COST", "VU_TOP_RIGHT_COST", "V_BOOST_COST_TEXT", "VU_TOP_RIGHT_COST_TEXT"},
    {"V_WHEEL_COST", "VU_BOTTOM_RIGHT_COST", "V_WHEEL_COST_TEXT", "VU_BOTTOM_RIGHT_COST_TEXT"},
};
// Indexed by upgrade kind, in the order of the second index of SectorUpgradeData's upgradeCost.
const char* const VehicleHud::kSectorUpgradeCostIds[4] = {"SU_CHARGE_COST_TEXT", "SU_DISCHARGE_COST_TEXT",
                                                          "SU_PLASMA_COST_TEXT", "SU_UNKNOWN_COST_TEXT"};

VehicleHud::MarkupValues::MarkupValues() {
    // The pass stores only finite times or NaN, so infinity differs from every value it can
    // compare and the first pass writes each time.
    const float unset = std::numeric_limits<float>::infinity();
    for (u32 k = 0; k < 4; ++k) bestTime[k] = currentTime[k] = timeDifference[k] = unset;
}

namespace {

constexpr const char* kNoBestTime = "--:--:--";
constexpr const char* kNoCurrentTime = "--'--:--";

// Values from replicated records: NaN or a value beyond int is pinned
// rather than converted.
s32 HudTrunc(float v) {
    // NaN is handled first because it fails both range tests below and would reach the conversion,
    // which is undefined for it. Ordinary values truncate toward zero: 12.9 gives 12.
    if (std::isnan(v)) return 0;
    if (v <= float(INT32_MIN)) return INT32_MIN;
    if (v >= 2147483520.0f) return INT32_MAX;  // the largest float below 2^31
    return s32(v);
}

// "%02d'%02d:%02d" of a time (negative ones as 0); false when the time is
// not finite or its minutes exceed int.
bool FormatHudTime(char* out, size_t size, float t) {
    // NaN fails this comparison and passes through unchanged, leaving SplitSectorTime to reject
    // it. A time of 61.5 seconds reads 01'01:50.
    if (t < 0.0f) t = 0.0f;
    SectorTimeSplit split;
    if (!SplitSectorTime(t, split)) return false;
    snprintf(out, size, "%02d'%02d:%02d", split.minutes, split.seconds, split.hundredths);
    return true;
}

// Floats compared for a change: NaN equals NaN, so it is written once.
bool SameHudValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// Loads the document, lays it out, measures each part and caches the element pointers. The
// pointers belong to this document, so each load has to refresh them all; without a document they
// all become null, and the writers in RenderUi skip null elements.
void VehicleHud::LoadMarkupDocument() {
    m_markup.Load(kDocument);
    MarkupDocument* document = m_markup.document.Get();
    // Measured after a layout: boxes are placed by the context's update.
    if (document && m_markup.context) m_markup.context->Update();
    const float size = float(kMarkupSize);
    for (u32 p = 0; p < kNumParts; ++p) {
        MarkupElement* element = document ? MarkupDocument::GetElementById(document, kPartNames[p]) : nullptr;
        m_partElements[p].element = element;
        if (!element) continue;
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        element->GetAbsoluteOffset(x, y);
        element->GetOffsetSize(w, h);
        // Pixels become fractions of the square context: an element at x 256 and 512 wide gives
        // 0.25 and 0.5.
        m_partElements[p].rect = {x / size, y / size, w / size, h / size};
    }
    // Looked up once here, so the markup pass does not search the document by id.
    auto find = [&](const char* id) { return document ? MarkupDocument::GetElementById(document, id) : nullptr; };
    m_lapElements[0] = find(kLapNumber);
    m_lapElements[1] = find(kLapCount);
    for (u32 j = 0; j < 4; ++j)
        for (u32 e = 0; e < kCostElements; ++e) m_costElements[j][e] = find(kPanelCostIds[j][e]);
    for (u32 k = 0; k < 4; ++k) m_sectorUpgradeCostElements[k] = find(kSectorUpgradeCostIds[k]);
}

void VehicleHud::DisposeMarkup() {
    tqPROFILE_ZONE("VehicleHud_DisposeMarkup");
    MarkupDeferredContext* context = m_markup.context;
    if (!context || !m_markup.document) return;
    MarkupView::Unload(context, m_markup.document);
    // Unloading ends the elements' use, so every cached pointer into the document is cleared
    // before anything can write through it.
    for (PartElement& part : m_partElements) part.element = nullptr;
    memset(m_lapElements, 0, sizeof(m_lapElements));
    memset(m_costElements, 0, sizeof(m_costElements));
    memset(m_sectorUpgradeCostElements, 0, sizeof(m_sectorUpgradeCostElements));
    tqPROFILE_ZONE("RocketContext_Update");
    context->Update();
}

void VehicleHud::RenderUi(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual, u32 vehicleIndex,
                          u32 laps) {
    // Recorded before any early return, so these also describe steps that drew nothing.
    m_lastVehicle = vehicleIndex;
    m_lastLaps = laps;
    ++m_markupSteps;

    // 1. The guard words around the markup state.
    for (u32 i = 0; i < sizeof(padding); ++i)
        if (padding[i] != u8(i)) {
            // One report per step is enough; the pass then carries on.
            tqAssertMsg(padding[i] == u8(i), "padding[i]==i");
            break;
        }

    // 2.
    const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
    // This return and the next come before the frame counter, so a step without a usable vehicle
    // or checkpoint does not advance the alternation.
    if (!vehicles || vehicleIndex >= vehicles->vehicles.Size()) return;
    const VehicleData& vehicle = vehicles->vehicles[vehicleIndex];
    if (!vehicle.checkpoint.IsValid() || vehicleIndex >= visual.checkpoints.Size()) return;
    const CheckpointData& checkpoint = visual.checkpoints[vehicleIndex];
    // Energy and plasma records may be fewer than the vehicles; a missing one reads as a default
    // record.
    const EnergyData energy = vehicleIndex < visual.energies.Size() ? visual.energies[vehicleIndex] : EnergyData();
    const PlasmaData plasma = vehicleIndex < visual.plasmas.Size() ? visual.plasmas[vehicleIndex] : PlasmaData();
    // A vehicle beyond the records falls back to entry 0, and the pointer is null only when there
    // are none. Its users below test for null.
    const SectorUpgradeData* sectorUpgrade =
        visual.sectorUpgrades.Size()
            ? &visual.sectorUpgrades[vehicleIndex < visual.sectorUpgrades.Size() ? vehicleIndex : 0]
            : nullptr;
    const SectorData* sectors = visual.sectorData;
    const UpgradesComponentVisual* upgrades = nullptr;
    if (const UpgradesVisual* u = visual.upgrades; u && u->components.Size()) {
        // The first component serves as fallback when none names this vehicle; if several do, the
        // last one wins.
        upgrades = &u->components[0];
        for (const UpgradesComponentVisual& c : u->components)
            if (c.vehicle.IsValid() && c.vehicle.Index() == vehicleIndex) upgrades = &c;
    }

    // 3. Every second frame; adjacent local players alternate.
    ++m_frameCounter;
    // Player 0 counts from 0 and draws on its second counted step, player 1 counts from 1 and
    // draws on its first.
    if (m_frameCounter & 1u) return;

    // 4.
    tqPROFILE_ZONE("VehicleHud_RenderUi");
    // Checked before any work because the sector loop below dereferences the sector data for every
    // sector.
    if (!tqVerifyMsg(sectors, "sectorData")) return;
    MarkupDeferredContext* context = m_markup.context;
    if (!context) return;
    bool dirty = false;

    // 5.
    if (m_reloadMarkup) {
        m_reloadMarkup = false;
        dirty = true;
        MarkupView::Unload(context, m_markup.document);
        LoadMarkupDocument();
        // The fresh document shows none of the cached values, so the cache returns to its unset
        // state and the steps below write them again.
        m_cache = MarkupValues();
    }
    // A failed load ends the pass here, with nothing to write into.
    if (!m_markup.document) return;

    // 6.
    const TextureId texture = m_rmlTexture.Get();
    // The texture's own size is used when it can be queried; otherwise the size the context was
    // made with.
    u32 width = kMarkupSize, height = kMarkupSize;
    if (texture.IsValid() && list.m_device) {
        const gx::TextureInfo info = list.m_device->GetTextureInfo(texture);
        width = info.width;
        height = info.height;
    }

    // Null for a part the document lacks, so every use has to test it.
    auto element = [&](u32 part) { return static_cast<MarkupElement*>(const_cast<void*>(m_partElements[part].element)); };
    // An int value as "%d" into the element, when it changed.
    auto number = [&](MarkupElement* e, s32& cached, s32 value) {
        // The element is tested before the cache is touched, so a value counts as written only
        // when it was.
        if (!e || cached == value) return;
        cached = value;
        e->SetInnerRMLf("%d", value);
        dirty = true;
    };

    // 7. The simple values.
    number(element(SPEED_NUMBER), m_cache.speed, HudTrunc(vehicle.speed));
    number(m_lapElements[0], m_cache.lap, checkpoint.lap);
    if (MarkupElement* e = m_lapElements[1]; e && m_cache.lapCount != s32(laps)) {
        m_cache.lapCount = s32(laps);
        // 5 laps read "/5"; a count of 0 leaves the text empty.
        if (laps)
            e->SetInnerRMLf("/%d", s32(laps));
        else
            e->SetInnerRML("");
        dirty = true;
    }
    number(element(POSITION_NUMBER), m_cache.position, s32(checkpoint.racePosition));
    if (MarkupElement* e = element(ENERGY_UNITS_SECTOR_BONUS)) {
        // Comparing whole hundredths ignores changes too small to show. A gain of 0.25 reads
        // "+25", a negative one brings its own minus sign, and 0 clears the text.
        const s32 bonus = HudTrunc(energy.recentSectorGain * 100.0f);
        if (bonus != m_cache.sectorBonus) {
            m_cache.sectorBonus = bonus;
            if (bonus == 0)
                e->SetInnerRML("");
            else
                e->SetInnerRMLf(bonus < 0 ? "%d" : "+%d", bonus);
            dirty = true;
        }
    }
    MarkupElement* ersLeft = element(ENERGY_UNITS_ERS_BONUS_RL);
    MarkupElement* ersRight = element(ENERGY_UNITS_ERS_BONUS_RR);
    // Both sides share one cached value, so they are written together or not at all.
    if (ersLeft && ersRight) {
        const s32 bonus = HudTrunc(energy.recentKersGain * 100.0f);
        if (bonus != m_cache.ersBonus) {
            m_cache.ersBonus = bonus;
            for (MarkupElement* e : {ersLeft, ersRight}) {
                if (bonus == 0)
                    e->SetInnerRML("");
                else
                    e->SetInnerRMLf("+%d", bonus);
            }
            dirty = true;
        }
    }

    // 8. The upgrade panels' costs, by panel type.
    for (u32 j = 0; j < 4; ++j) {
        // Types 1 to 3 read the cheapest sector upgrade at index 0 to 2, types 5 to 8 look for the
        // vehicle upgrade slot of that type, and 9 takes the panel's own ability cost. Any other
        // type, or a missing record, leaves the cost at 0, which hides the panel's cost.
        const s32 t = s32(vehicle.abilityType[j]);
        s32 cost = 0;
        if (t >= 1 && t <= 3) {
            const s32 upgradeIdx = t - 1;
            if (tqVerifyMsg(0 <= upgradeIdx && 4 > upgradeIdx, "0 <= upgradeIdx && 4 > upgradeIdx") && sectorUpgrade)
                cost = s32(sectorUpgrade->cheapestCost[upgradeIdx] > u32(INT32_MAX) ? INT32_MAX
                                                                                    : sectorUpgrade->cheapestCost[upgradeIdx]);
        } else if (t >= 5 && t <= 8) {
            if (upgrades)
                for (u32 slot = 0; slot < 4; ++slot)
                    if (upgrades->types[slot] == t) {
                        // The first slot of the type decides. A cost of 1.5 shows as 150.
                        cost = HudTrunc(upgrades->costs[slot] * 100.0f);
                        break;
                    }
        } else if (t == 9) {
            cost = HudTrunc(vehicle.abilityEnergyCost[j]);
        }
        // The cache starts at -1, so a cost of 0 still gets through on the first pass and hides
        // the elements.
        if (cost == m_cache.upgradeCost[j]) continue;
        m_cache.upgradeCost[j] = cost;
        for (u32 e = 0; e < kCostElements; ++e) {
            MarkupElement* el = m_costElements[j][e];
            if (!el) continue;
            el->SetVisible(cost != 0);
            // The texts keep their last value while hidden.
            if (e >= 2 && cost != 0) el->SetInnerRMLf("%d", cost);
        }
        dirty = true;
    }

    // 9. Sectors: best, current, the difference of the one just completed,
    // the owner. The current sector is 1-based.
    const u32 justCompleted = u32(((s64(checkpoint.sector) + 2) % 4 + 4) % 4);
    char text[48];
    for (u32 k = 0; k < 4; ++k) {
        // The part list must hold each sector's parts as an equal block in the same order, because
        // adding k strides to a sector 1 part has to reach the same part of sector k + 1.
        const u32 stride = SS_SECTOR2_TEXT - SS_SECTOR1_TEXT;
        // Times that cannot be shown are cached as no time, so they never
        // meet the unset value.
        if (MarkupElement* e = element(SS_SECTOR1_BEST_TIME + k * stride)) {
            float b = sectors->sectorTime[k];
            // Formatting comes before the comparison, so the text is ready if the value turns out
            // new. Zero, negative, NaN and unformattable times all become 0, the value for no
            // time.
            if (!(b > 0.0f) || !FormatHudTime(text, sizeof text, b)) b = 0.0f;
            if (!SameHudValue(b, m_cache.bestTime[k])) {
                m_cache.bestTime[k] = b;
                if (b == 0.0f) snprintf(text, sizeof text, "%s", kNoBestTime);
                e->SetInnerRML(text);
                dirty = true;
            }
        }
        if (MarkupElement* e = element(SS_SECTOR1_CURRENT_TIME + k * stride)) {
            float ct = checkpoint.latestSectorTimes[k];
            // Exactly -1 means no time. Other negative values are formatted as zero.
            if (ct == -1.0f || !FormatHudTime(text, sizeof text, ct)) ct = -1.0f;
            if (!SameHudValue(ct, m_cache.currentTime[k])) {
                m_cache.currentTime[k] = ct;
                if (ct == -1.0f) snprintf(text, sizeof text, "%s", kNoCurrentTime);
                e->SetInnerRML(text);
                dirty = true;
            }
        }
        if (MarkupElement* e = element(SS_SECTOR1_DIFF_TIME + k * stride)) {
            const float last = checkpoint.previousSectorTime;
            const float best = sectors->sectorTime[justCompleted];
            // The difference shows only in the row of the sector just finished, and only for
            // sectorDiffDisplayTime after the boundary. With the current sector 1 that row is
            // index 3, with sector 2 it is index 0.
            if (last > 0.0f && best > 0.0f && k == justCompleted &&
                checkpoint.sectorElapsed < m_vehicleHudData.sectorDiffDisplayTime) {
                float d = last - best;
                // Infinity is also the cache's unset value, so it must not be stored; NaN equals
                // itself in SameHudValue and is therefore written once.
                if (!std::isfinite(d)) d = std::numeric_limits<float>::quiet_NaN();  // one "no time" value
                // After a clear the element is empty, so the same difference has to be written
                // again even though the cached number matches.
                if (m_cache.differenceCleared[k] || !SameHudValue(d, m_cache.timeDifference[k])) {
                    m_cache.timeDifference[k] = d;
                    m_cache.differenceCleared[k] = false;
                    FormatRaceTimeDifference(text, sizeof text, d);
                    e->SetInnerRML(text);
                    // Slower than the best is red: 30.5 against 30 gives 0.5. An equal or faster
                    // time is green.
                    e->SetProperty("color", d > 0.0f ? "red" : "green");
                    dirty = true;
                }
            } else if (!m_cache.differenceCleared[k]) {
                // The flag clears the text once, rather than forcing a render on every pass while
                // no difference is due.
                m_cache.differenceCleared[k] = true;
                e->SetInnerRML("");
                dirty = true;
            }
        }
        if (MarkupElement* e = element(SS_SECTOR1_OWNER_TIME + k * stride)) {
            const char* owner = sectors->ownerName[k].c_str();
            char* cached = m_cache.ownerName[k];
            // The cache holds at most 63 characters, so only that many are compared; comparing a
            // longer name in full would find a change on every pass.
            if (strncmp(cached, owner, kOwnerNameBytes - 1) != 0) {
                snprintf(cached, kOwnerNameBytes, "%s", owner);
                e->SetInnerRML(owner);
                dirty = true;
            }
        }
    }

    // 10.
    number(element(ENERGY_UNITS), m_cache.energyUnits, HudTrunc(energy.held * 100.0f));
    // Races without plasma never write this element.
    if (m_plasmaShown) number(element(PLASMA_UNITS), m_cache.plasmaUnits, HudTrunc(plasma.held * 100.0f));

    // 11. The sector upgrade menu's costs of its selected sector.
    const s32 selected = vehicle.sectorMenu;
    // A negative sector means no selection and is tested first, so missing upgrade data is
    // reported only while a sector is selected.
    if (selected >= 0 && tqVerifyMsg(sectorUpgrade, "sectorUpgradeData") && selected < 4) {
        for (u32 kind = 0; kind < 4; ++kind) {
            const u32 raw = sectorUpgrade->upgradeCost[selected][kind];
            // Clamped because the text is printed as a signed int; a larger unsigned cost would
            // turn negative.
            const s32 v = raw > u32(INT32_MAX) ? INT32_MAX : s32(raw);
            // A cost of 0 is not written, so the text keeps its last number. The cache is updated
            // only together with the text.
            MarkupElement* e = m_sectorUpgradeCostElements[kind];
            // The document should have all four; a missing one is skipped.
            if (v == 0 || v == m_cache.sectorUpgradeCost[kind] || !e) continue;
            m_cache.sectorUpgradeCost[kind] = v;
            e->SetInnerRMLf("%d", v);
            dirty = true;
        }
    }

    // 12.
    if (!dirty) return;
    {
        tqPROFILE_ZONE("RocketContext_Update");
        // The changed text has to be laid out before it is rendered below.
        context->Update();
    }
    // Reached only when something changed; on other passes no render is recorded and the texture
    // keeps its earlier image.
    ++m_markupRenders;
    context->Render(frameScope, list, texture, width, height, true);
}

}  // namespace tavik
