// The vehicle HUD's indicator rules: the race state of the HUD's vehicle as
// part visibility and material parameters, in the order they run, and the
// lesson overlays.
#include <cmath>

#include "records/tutorial_hud_record.h"
#include "hud/vehicle_hud.h"
#include "tavik/core/assert.h"

namespace tavik {

namespace {

constexpr TVec4<float> kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// NaN fails both comparisons and comes back unchanged.
float Clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

using H = VehicleHud;

// The level of an upgrade slot type: the stage of its first slot, 0 when none.
s32 LevelOf(const VehicleHudState& s, s32 type) {
    for (const VehicleHudState::Slot& slot : s.slots)
        if (slot.type == type) return slot.stage;
    return 0;
}
// Unlike LevelOf, null here tells a missing slot from one at stage 0.
const VehicleHudState::Slot* FirstSlot(const VehicleHudState& s, s32 type) {
    for (const VehicleHudState::Slot& slot : s.slots)
        if (slot.type == type) return &slot;
    return nullptr;
}

// A team's colour with each component raised to 2.2; team -1 is no owner.
TVec4<float> TeamColour(const VehicleHudState& s, s32 team) {
    // Replicated records: anything below -1 counts as no owner.
    tqAssertMsg(team >= -1, "teamIdx >= 0");
    if (team < -1) team = -1;
    // Entry 0 is the grey of no owner and entries 1 to 8 are teams 0 to 7. A higher team shares
    // the last colour: team 12 gives entry 8, which reads teamColours[7].
    const u32 entry = u32(team + 1) < 8 ? u32(team + 1) : 8;
    const TVec4<float> c = entry == 0 ? TVec4<float>{0.35f, 0.35f, 0.35f, 1.0f} : s.teamColours[entry - 1];
    return {std::pow(c.x, 2.2f), std::pow(c.y, 2.2f), std::pow(c.z, 2.2f), std::pow(c.w, 2.2f)};
}

// The hue is in turns and wraps, so 1.25 equals 0.25. A tiny negative hue can round to exactly one
// whole turn, making hh 6 and i 6; the modulo then brings it back to the red case instead of the
// default. The fourth component is 0 in each case.
TVec4<float> HsvToRgb(float h, float sat, float val) {
    const float hh = (h - std::floor(h)) * 6.0f;
    const s32 i = s32(hh);
    const float f = hh - float(i);
    const float p = val * (1.0f - sat), q = val * (1.0f - sat * f), t = val * (1.0f - sat * (1.0f - f));
    switch (i % 6) {
        case 0: return {val, t, p, 0.0f};
        case 1: return {q, val, p, 0.0f};
        case 2: return {p, val, t, 0.0f};
        case 3: return {p, q, val, 0.0f};
        case 4: return {t, p, val, 0.0f};
        default: return {val, p, q, 0.0f};
    }
}

// The parts of one upgrade panel. firstStage is the first of three consecutive stage parts, which
// ShowTimes reaches by adding 0 to 2.
struct PanelParts {
    u32 panel, background, attach, cost, arrow, slot, firstStage;
};
// Indexed like s.panels, so the order here decides which corner a panel entry is drawn in: top
// left, bottom left, top right, bottom right.
constexpr PanelParts kPanels[4] = {
    {H::VU_TOP_LEFT, H::VU_TOP_LEFT_BKG, H::VU_TOP_LEFT_ATTACH, H::VU_TOP_LEFT_COST, H::VU_TOP_LEFT_ARROW,
     H::UPGRADE_SLOT_1, H::VU_TOP_LEFT_STAGE_1},
    {H::VU_BOTTOM_LEFT, H::VU_BOTTOM_LEFT_BKG, H::VU_BOTTOM_LEFT_ATTACH, H::VU_BOTTOM_LEFT_COST,
     H::VU_BOTTOM_LEFT_ARROW, H::UPGRADE_SLOT_2, H::VU_BOTTOM_LEFT_STAGE_1},
    {H::VU_TOP_RIGHT, H::VU_TOP_RIGHT_BKG, H::VU_TOP_RIGHT_ATTACH, H::VU_TOP_RIGHT_COST, H::VU_TOP_RIGHT_ARROW,
     H::UPGRADE_SLOT_3, H::VU_TOP_RIGHT_STAGE_1},
    {H::VU_BOTTOM_RIGHT, H::VU_BOTTOM_RIGHT_BKG, H::VU_BOTTOM_RIGHT_ATTACH, H::VU_BOTTOM_RIGHT_COST,
     H::VU_BOTTOM_RIGHT_ARROW, H::UPGRADE_SLOT_4, H::VU_BOTTOM_RIGHT_STAGE_1},
};

constexpr u32 kEngineSlot = 5, kStorageSlot = 7, kBoostSlot = 8;

}  // namespace

// Turns one state into writes to out. The fades (wrong way, reset, DRS glow, tyre charge) live in
// members and advance by dt, so this should run once per time step; a second call with the same dt
// would move them twice. The pulses are computed from time and need no member. Visibility is a
// mask with one bit per view, 255 being all eight.
void VehicleHud::ApplyRules(VehicleHudWrites& out, const VehicleHudState& s, float time, float dt, bool raceOver) {
    const VehicleHudData& d = m_vehicleHudData;
    const float e = d.plasmaMeterEmmisive;
    auto show = [&](u32 part) { SetPartVisible(out, part, u8(255)); };
    auto visibleIff = [&](u32 part, bool on) { SetPartVisible(out, part, u8(on ? 255 : 0)); };

    // 1. Frames.
    if (!raceOver)
        for (u32 p : {SPEED_TEXT, SPEED_NUMBER, LAP_TEXT, LAP_NUMBER, POSITION_TEXT, POSITION_NUMBER,
                      ENERGY_UNITS_SECTOR_BONUS})
            show(p);
    show(STEERING_WHEEL);

    // 2. Engine meter.
    const s32 engine = LevelOf(s, kEngineSlot);
    // Stages add up: level 2 lights the first two parts and hides the third. Without upgradesShown
    // all three are hidden.
    for (s32 k = 0; k < 3; ++k) visibleIff(METER_ENGINE_STAGE_1 + u32(k), s.upgradesShown && engine >= k + 1);

    // 3. Boost meter.
    const s32 boost = LevelOf(s, kBoostSlot);
    // The range check also keeps the part offsets below within three stages. Effects up to the
    // level are shown all the time, the matching meters only while boosting.
    if (boost >= 0 && boost <= 3) {
        show(EFFECT_BOOST_STAGE_0);
        for (s32 k = 0; k < boost; ++k) {
            show(EFFECT_BOOST_STAGE_1 + u32(k));
            visibleIff(METER_BOOST_STAGE_1 + u32(k), s.boosting);
        }
    }

    // 4. Storage meter.
    const s32 storage = LevelOf(s, kStorageSlot);
    // Counting starts at stage 0, so level 0 already shows one segment. Level n therefore means n
    // + 1 units of storage, which the full test in step 7 relies on.
    for (s32 k = 0; k < 4; ++k) visibleIff(METER_STORAGE_STAGE_0 + u32(k), storage >= k);

    // 5. Gravity, frames and the prompts.
    if (!raceOver) {
        show(GRAVITY_TEXT);
        visibleIff(GRAVITY_ARROW, false);
        show(GRAVITY_ARROW_3D);
        show(FRAME_LEFT);
        show(FRAME_RIGHT);
        // The prompts are for the driver's own view: viewIndex 2 gives the mask 4. An index
        // outside 0 to 7 gives 0, which suppresses the prompts while their fades still advance.
        const u8 own = s.viewIndex >= 0 && s.viewIndex < 8 ? u8(1u << s.viewIndex) : u8(0);
        // Rises over 2 seconds and falls within 0.2, so a brief wrong heading shows faintly and a
        // corrected one disappears quickly.
        m_wrongWayFade = Clamp01(m_wrongWayFade + (s.wrongWay ? 0.5f : -5.0f) * dt);
        if (m_wrongWayFade != 0.0f && own) {
            SetPartVisible(out, WRONGWAY_TEXT, own);
            out.SetEmissive(WRONGWAY_TEXT, 100.0f * m_wrongWayFade);
        }
        // A running reset drops the prompt at once instead of fading it, and the next prompt
        // starts again from 0.
        if (s.resetting) {
            m_resetFade = 0.0f;
        } else {
            // Half a second to appear, two thirds of a second to go. The same fade drives the
            // text's emissive and the other part's opacity.
            m_resetFade = Clamp01(m_resetFade + (s.resetPrompt ? 2.0f : -1.5f) * dt);
            if (m_resetFade != 0.0f && own) {
                SetPartVisible(out, RESET_TEXT, own);
                SetPartVisible(out, RESET_XBOX360, own);
                out.SetEmissive(RESET_TEXT, 60.0f * m_resetFade);
                out.SetOpacity(RESET_XBOX360, m_resetFade);
            }
        }
    }

    // 6. Energy colour by its flow.
    show(ENERGY_TEXT);
    show(ENERGY_UNITS);
    for (u32 p : {u32(ENERGY_UNITS), u32(METER_STORAGE_STAGE_0), u32(METER_STORAGE_STAGE_1),
                  u32(METER_STORAGE_STAGE_2), u32(METER_STORAGE_STAGE_3)}) {
        // -1 drains, 0 is steady and 1 gains; another value sets no colour here. The data holds
        // fades as rates while the animation takes durations, so a rate of 4 becomes 0.25 seconds.
        // A rate of 0 becomes a fade of 0 instead of a division by zero.
        if (s.energyFlow == -1) {
            const float fade = d.drainFadeRate != 0.0f ? 1.0f / d.drainFadeRate : 0.0f;
            out.AnimateEmissiveRGB(p, time, d.drainFadeFrom, d.drainFadeTo, fade, d.drainOnTime, fade, d.drainOffTime);
        } else if (s.energyFlow == 0) {
            out.SetEmissiveRGB(p, d.energyColour);
        } else if (s.energyFlow == 1) {
            const float fade = d.gainFadeRate != 0.0f ? 1.0f / d.gainFadeRate : 0.0f;
            out.AnimateEmissiveRGB(p, time, d.gainFadeFrom, d.gainFadeTo, fade, d.gainOnTime, fade, d.gainOffTime);
        }
    }

    // 7. Full or filling.
    if (s.energy / float(storage + 1) > 0.99f) {
        // Capacity is the storage level plus one: at level 2 the text changes once energy passes
        // 2.97 of 3.
        show(ENERGY_FULL_TEXT);
        // Swings between 50 and 10 with a period of 2 seconds: 50 at time 0, 10 at 1, 50 again at
        // 2.
        out.SetEmissive(ENERGY_FULL_TEXT, 50.0f - 40.0f * std::fabs(std::sin(time * kVehicleHudPi * 0.5f)));
    } else {
        show(ENERGY_METER_TEXT);
    }

    // 8. Storage meter fill: four segments of one texture strip.
    out.SetUvClippingRect(METER_STORAGE_STAGE_0, {0.0f, 0.0f, 0.147f * Clamp01(s.energy), 1.0f});
    // Each segment covers one unit of energy, and the clamp keeps it empty below its unit and full
    // above. An energy of 2.5 fills the first two, ends the third at 0.298 + 0.074 = 0.372 and
    // leaves the fourth with no width. The left edges are offsets into the shared strip, so they
    // must change together with the texture.
    out.SetUvClippingRect(METER_STORAGE_STAGE_1, {0.149f, 0.0f, 0.149f + 0.148f * Clamp01(s.energy - 1.0f), 1.0f});
    out.SetUvClippingRect(METER_STORAGE_STAGE_2, {0.298f, 0.0f, 0.298f + 0.148f * Clamp01(s.energy - 2.0f), 1.0f});
    out.SetUvClippingRect(METER_STORAGE_STAGE_3, {0.448f, 0.0f, 0.448f + 0.147f * Clamp01(s.energy - 3.0f), 1.0f});

    // 9. Plasma.
    if (m_plasmaShown) {
        show(BACKGROUND);
        show(PLASMA_UNITS);
        show(PLASMA_TEXT);
        out.SetEmissiveRGB(PLASMA_UNITS, d.plasmaMeterColour);
        for (u32 p : {u32(PLASMA_UNITS), u32(PLASMA_METER), u32(PLASMA_TEXT)}) out.SetEmissive(p, e);
        // An exact comparison: a fill of 0.999 still counts as filling, so the state must deliver
        // exactly 1 for the full display.
        const bool full = s.plasmaFill == 1.0f;
        visibleIff(PLASMA_FULL, full);
        if (full) {
            out.AnimateEmissiveRGB(PLASMA_FULL, time, kWhite, d.plasmaMeterColour, 0.25f, 0.2f, 0.25f, 0.0f);
            out.SetEmissive(PLASMA_FULL, e);
            out.AnimateEmissiveRGB(PLASMA_METER, time, kWhite, d.plasmaMeterColour, 0.25f, 0.2f, 0.25f, 0.0f);
        }
        visibleIff(PLASMA_METER, s.plasmaFill > 0.0f);
        if (s.plasmaFill > 0.0f) {
            // The meter's image ends at 0.59 of the texture's width, so a fill of 0.5 clips at
            // 0.295.
            out.SetUvClippingRect(PLASMA_METER, {0.0f, 0.0f, 0.59f * s.plasmaFill, 1.0f});
            // When full, the pulse set above must stand; a steady colour written here would
            // replace it.
            if (!full) out.SetEmissiveRGB(PLASMA_METER, d.plasmaMeterColour);
        }
    }

    // 10. Sector bonus tint.
    if (s.sectorBonus < 0.0f)
        out.SetEmissiveRGB(ENERGY_UNITS_SECTOR_BONUS, d.drainFadeTo);
    else if (s.sectorBonus > 0.0f)
        out.SetEmissiveRGB(ENERGY_UNITS_SECTOR_BONUS, d.gainFadeTo);

    // Everything below is left out once the race is over, so the DRS glow and the tyre charge keep
    // their last values until a call with raceOver false.
    if (raceOver) return;
    // 11.
    ShowTimes(out, s, time);

    // a. DRS.
    if (s.drsHidden) {
        visibleIff(DRS_OFF, false);
        visibleIff(DRS_ON, false);
        visibleIff(DRS_ON_TAILIGHT, false);
    } else {
        out.SetEmissiveRGB(DRS_ON, {1.0f, 0.0f, 0.0f, 0.0f});
        out.SetEmissiveRGB(DRS_OFF, {0.0f, 1.0f, 0.0f, 0.0f});
        if (s.drsOpen) {
            show(DRS_ON);
            visibleIff(DRS_OFF, false);
            show(DRS_ON_TAILIGHT);
            // Held at 1 while DRS is open, so that closing it starts DRS_OFF bright.
            m_drsOffGlow = 1.0f;
            out.AnimateEmissive(DRS_ON, time, 10.0f, 100.0f, 0.5f, 0.5f, 0.5f, 0.0f);
        } else {
            visibleIff(DRS_ON, false);
            show(DRS_OFF);
            visibleIff(DRS_ON_TAILIGHT, false);
            // Runs from 1 to 0 in 0.3 seconds. With a dt of 0.1 the first closed step gives 0.667,
            // an emissive of 60.
            m_drsOffGlow = Clamp01(m_drsOffGlow - 3.3333333f * dt);
            out.SetEmissive(DRS_OFF, 90.0f * m_drsOffGlow);
        }
    }

    // b. Gravity colour: green upright to red upside down.
    if (HasPart(GRAVITY_ARROW)) {
        // Maps up.y from -1..1 to 0..1. Upright gives a hue of 0.45, the colour {0, 1, 0.7};
        // upside down gives -0.1, clamped to 0, which is pure red.
        const float u = (s.up.y + 1.0f) * 0.5f;
        out.SetEmissiveRGB(GRAVITY_ARROW, HsvToRgb(Clamp01(u - 0.1f) * 0.5f, 1.0f, 1.0f));
        // Steady while up.y is above one third; from there down it pulses between 0.1 and 100, one
        // pulse in two thirds of a second.
        if (3.0f * u > 2.0f)
            out.SetEmissive(GRAVITY_ARROW, 100.0f);
        else
            out.SetEmissive(GRAVITY_ARROW, 0.1f + (100.0f - 0.1f) * std::fabs(std::sin(time * kVehicleHudPi * 1.5f)));
    }

    // c. Tyre charge, left then right.
    struct Charge {
        // state points at the member that carries this tyre's fade from one call to the next, so
        // the loop can update either side alike.
        u32 charging, ers;
        float charge;
        float* state;
    };
    const Charge charges[2] = {{TYRE_CHARGING_RL, ENERGY_UNITS_ERS_BONUS_RL, s.tyreCharge[0], &m_chargeLeft},
                               {TYRE_CHARGING_RR, ENERGY_UNITS_ERS_BONUS_RR, s.tyreCharge[1], &m_chargeRight}};
    for (const Charge& c : charges) {
        if (!HasPart(c.charging)) continue;
        // Read before the fade is updated, so visibility lags by one call. From 0, a charge of 0.5
        // with a dt of 0.016 raises the fade to 1 but shows nothing until the next call. On the
        // way down, the call that reaches 0 still writes an emissive of 0, and the next one hides
        // the parts.
        const bool shown = *c.state > 0.0f;
        visibleIff(c.charging, shown);
        visibleIff(c.ers, shown);
        *c.state = Clamp01(*c.state + (c.charge > 0.2f ? 100.0f : -6.0f) * dt);
        if (!shown) continue;
        // The fourth power makes the glow drop fast at first and then linger dimly: a fade of 0.5
        // gives 6.25, not 50.
        const float g = *c.state * *c.state * *c.state * *c.state * 100.0f;
        out.SetEmissive(c.charging, g);
        if (HasPart(c.ers)) {
            out.SetEmissive(c.ers, g);
            out.SetEmissiveRGB(c.ers, d.gainFadeTo);
        }
    }

    // d.
    visibleIff(ENGINE_HEAT, s.boosting);

    // e. Tyre heat: 0 at a heat of 2, 100 at 20.
    const u32 heatParts[2] = {TYRE_HEAT_RL, TYRE_HEAT_RR};
    for (u32 k = 0; k < 2; ++k) {
        visibleIff(heatParts[k], s.tyreHeat[k] > 2.0f);
        if (!HasPart(heatParts[k])) continue;
        const float f = Clamp01((s.tyreHeat[k] - 2.0f) * 0.055555556f);
        // A smoothstep scaled to 100, flat at both ends. A heat of 11 gives f = 0.5 and (300 -
        // 100) * 0.25 = 50.
        out.SetEmissive(heatParts[k], (300.0f - 200.0f * f) * f * f);
    }
}

// Called by ApplyRules while the race is on. What it shows follows from s, the HUD data and time
// alone, with no fade to advance, hence no dt.
void VehicleHud::ShowTimes(VehicleHudWrites& out, const VehicleHudState& s, float time) {
    const VehicleHudData& d = m_vehicleHudData;
    auto show = [&](u32 part) { SetPartVisible(out, part, u8(255)); };
    auto visibleIff = [&](u32 part, bool on) { SetPartVisible(out, part, u8(on ? 255 : 0)); };

    // 1.
    show(SECTOR_END_LEFT);
    show(SECTOR_END_RIGHT);
    show(SECTOR);

    // 2. Sectors in their owners' colours; the current one pulses.
    for (u32 i = 0; i < 4; ++i) {
        const u32 part = SECTOR_01 + i;
        show(part);
        const TVec4<float> colour = TeamColour(s, s.ownerTeam[i]);
        // currentSector counts from 1 while the loop counts from 0.
        if (s.currentSector == s32(i) + 1)
            out.AnimateEmissiveRGB(part, time, kWhite, colour, 0.25f, 0.2f, 0.25f, 0.0f);
        else
            out.SetEmissiveRGB(part, colour);
    }

    // 3. Sector upgrade pips: the highest stage, in the first kind that has it.
    const TVec4<float> kinds[4] = {d.chargeColour, d.dischargeColour, d.plasmaColour, d.unknownColour};
    // The strict comparison keeps the first kind on a tie: stages {1, 2, 2, 0} give two pips in
    // dischargeColour. Each sector owns three consecutive pips, so the cap of 3 in the loop below
    // keeps a higher stage from lighting the next sector's.
    for (u32 sector = 0; sector < 4; ++sector) {
        s32 n = 0;
        u32 kind = 0;
        for (u32 k = 0; k < 4; ++k)
            if (s.sectorStages[sector][k] > n) n = s.sectorStages[sector][k], kind = k;
        for (s32 j = 0; j < 3 && j < n; ++j) {
            const u32 pip = SECTOR_01_UPGRADE_01 + sector * 3 + u32(j);
            show(pip);
            out.SetEmissiveRGB(pip, kinds[kind]);
            out.SetEmissive(pip, d.upgradeEmmisive);
        }
    }

    // 4. Upgrade panels.
    for (u32 j = 0; j < 4; ++j) {
        const PanelParts& parts = kPanels[j];
        const s32 t = s.panels[j].type;
        // Each panel type boils down to these four values, and the drawing below looks at nothing
        // else of the type until the sector selector. A type outside 1 to 9 keeps the defaults and
        // is drawn as full with a blinking arrow.
        float fill = 1.0f, availability = 1.0f;
        bool blink = true, maxed = false;
        if (t >= 1 && t <= 3) {
            const u32 kind = u32(t - 1);
            // Without the vehicle's sector upgrades the panel reads zeros.
            if (s.hasSectorUpgrades) {
                fill = s.sectorUpgrades.kindFill[kind];
                availability = s.sectorUpgrades.kindCost[kind] != 0 ? 1.0f : 0.0f;
                // Maxed only if this kind has reached stage 3 in all four sectors.
                maxed = true;
                for (u32 sector = 0; sector < 4; ++sector)
                    maxed = maxed && s.sectorUpgrades.stages[sector][kind] >= 3;
            } else {
                fill = 0.0f, availability = 0.0f;
            }
        } else if (t == 4) {
            // This type has no progress of its own: fill stays 1, the arrow does not blink, and
            // one upgrade of whatever kind in a sector makes it available.
            blink = false;
            availability = 0.0f;
            if (s.hasSectorUpgrades)
                for (u32 sector = 0; sector < 4; ++sector)
                    for (u32 k = 0; k < 4; ++k)
                        if (s.sectorUpgrades.stages[sector][k] != 0) availability = 1.0f;
        } else if (t >= 5 && t <= 8) {
            // A type without a slot reads as empty yet available, so it shows its cost and reveals
            // nothing.
            const VehicleHudState::Slot* slot = FirstSlot(s, t);
            fill = slot ? slot->fill : 0.0f;
            maxed = slot && slot->stage >= 3;
        } else if (t == 9) {
            const float cost = s.panels[j].abilityCost;
            // One unit of energy pays for 100 of cost: a cost of 200 with an energy of 1 gives
            // 0.5. A cost of 0 counts as empty, which avoids the division.
            fill = cost != 0.0f ? Clamp01(100.0f / cost * s.energy) : 0.0f;
            availability = s.panels[j].abilityAvailability;
        }
        show(parts.background);
        show(parts.slot);
        if (j < kAbilitySlots && m_abilityTextures[j].IsValid()) out.SetDiffuseTexture(parts.panel, m_abilityTextures[j]);
        show(parts.panel);
        bool full = false;
        const bool unavailable = availability == 0.0f;
        float reveal = availability * fill;
        if (unavailable) {
            // The product would be 0 here, so the fill alone is used and the progress stays
            // visible under the unavailable tint. Neither cost nor arrow is shown.
            reveal = fill;
        } else if (maxed) {
        } else if (fill != 1.0f || availability != 1.0f) {
            show(parts.cost);
        } else {
            full = true;
            bool arrow = true;
            // Arrow and cost take turns: with an arrow time of 0.5, half a second each. With a
            // time of 0, fmod gives NaN, the comparison fails and the cost stays up.
            if (blink) arrow = std::fmod(time, 2.0f * d.vehicleUpgradeArrowTime) < d.vehicleUpgradeArrowTime;
            visibleIff(parts.arrow, arrow);
            visibleIff(parts.cost, !arrow);
        }
        out.SetReveal(parts.background, reveal);
        out.SetReveal(parts.panel, reveal);
        // The order matters, since a panel can be both maxed and unavailable: with all sectors at
        // stage 3 and a cost of 0 it takes the maxed tint, though its reveal came from the
        // unavailable branch.
        const TVec4<float>& tint = full ? d.vehicleUpgradeFullTint
                                   : maxed ? d.vehicleUpgradeMaxxedTint
                                   : unavailable ? d.vehicleUpgradeUnavailableTint
                                                 : d.vehicleUpgradeTint;
        for (u32 p : {parts.background, parts.panel}) {
            out.SetEmissiveRGB(p, tint);
            out.SetUnrevealedTint(p, d.vehicleUpgradeUnrevealedTint);
        }

        // The sector selector hangs at the selected ability panel.
        if (s.selectedPanel != s32(j)) continue;
        tqAssertMsg(HasPart(parts.attach), "HasPart(partId)");
        tqAssertMsg(HasPart(SU_SECTORS), "HasPart(partId)");
        // The node numbers below are read straight from m_partNodes, so both parts must exist
        // whatever the asserts do.
        if (!HasPart(parts.attach) || !HasPart(SU_SECTORS)) continue;
        show(SU_SECTORS);
        out.CopyNodeWorld(u32(m_partNodes[parts.attach]), u32(m_partNodes[SU_SECTORS]));
        for (u32 sector = 0; sector < 4; ++sector) {
            const u32 entry = SU_SECTOR_SELECT_1 + sector;
            show(entry);
            bool selectable = s.hasSectorUpgrades && s.sectorUpgrades.selectable[sector];
            // For a sector upgrade, a sector already at stage 3 of that kind cannot be chosen. The
            // type test also keeps t - 1 within the kinds.
            if (t >= 1 && t <= 3) selectable = selectable && s.sectorUpgrades.stages[sector][t - 1] < 3;
            out.SetEmissiveRGB(entry, selectable ? kWhite : d.sectorSelectDisabledColour);
        }
    }

    // 5. Stage pips.
    for (u32 j = 0; j < 4; ++j) {
        const VehicleHudState::Slot* slot = FirstSlot(s, s.panels[j].type);
        s32 stage = slot ? slot->stage : 0;
        tqAssertMsg(stage <= 3, "upgradeStage <= 3");
        // A panel has three stage parts; a higher stage would run on into parts that are not its
        // own.
        if (stage > 3) stage = 3;
        for (s32 k = 0; k < stage; ++k) show(kPanels[j].firstStage + u32(k));
    }

    // 6. The split display of the sector just completed.
    if (s.hasCheckpoint && (s.lap > 1 || s.currentSector > 1)) {
        // The sector before the current one, counted from 0: current sector 1 gives 3, the fourth,
        // and 2 gives 0. Adding 4 keeps a negative remainder in range.
        const u32 cur = u32(((s.currentSector + 2) % 4 + 4) % 4);
        const float K = d.sectorDiffDisplayTime, L = d.sectorDiffFadeTime, m = s.sinceSectorBoundary;
        float level = s.markerEmissive;
        bool visible = m < K - L;
        // With a display time of 3 and a fade time of 1, the split stands at full level until 2,
        // has half of it at 2.5 and is hidden from 3 on. A fade time of 0 cuts off at the display
        // time without dividing by zero.
        if (!visible && m < K && L > 0.0f) {
            visible = true;
            level *= 1.0f - (m - (K - L)) / L;
        }
        // The stride is taken from the enumeration itself, so the sectors' split parts must be
        // laid out alike and in sequence.
        const u32 first = SS_SECTOR1_TEXT + cur * (SS_SECTOR2_TEXT - SS_SECTOR1_TEXT);
        for (u32 p : {first + 3, first + 4, first + 5, first + 6, first + 7}) {
            visibleIff(p, visible);
            if (visible) out.SetEmissive(p, level);
        }
    }

    // 7. Markers of the first four vehicles.
    for (u32 m = 0; m < s.vehicleCount && m < 4; ++m) {
        show(VEHICLE_POSITION_MARKER_1 + m);
        out.SetEmissiveRGB(VEHICLE_POSITION_MARKER_1 + m, TeamColour(s, s.vehicles[m].team));
        out.SetEmissive(VEHICLE_POSITION_MARKER_1 + m, s.markerEmissive);
        const u32 fusion = VEHICLE_FUSION_MARKER_1 + m;
        visibleIff(fusion, s.vehicles[m].fusionActive);
        if (s.vehicles[m].fusionActive) {
            out.SetEmissiveRGB(fusion, d.plasmaMeterColour);
            out.SetEmissive(fusion, d.plasmaMeterEmmisive);
        }
    }
}

namespace {

struct ArrowTarget {
    u32 right1;  // "_RIGHT_1"; "_RIGHT_2", "_RIGHT_3", "_LEFT_1" .. "_LEFT_3" follow it
};

}  // namespace

// The order of the steps carries meaning: the toggles come first because the arrows ask out which
// parts are visible, and the hiding comes last so that it overrules a toggle of the same node.
void VehicleHud::ApplyTutorial(VehicleHudWrites& out, const TutorialModuleVisual& tutorial, float time) const {
    const VehicleHudData& d = m_vehicleHudData;
    // a. Toggles.
    for (const DelayedToggle& toggle : tutorial.toggles) {
        const VehicleHUDGroup* group = FindGroup(toggle.name.c_str());
        if (!group) continue;
        for (u32 i = 0; i < group->nodes.Length(); ++i) SetNodeVisible(out, group->nodes[i].c_str(), toggle.state);
    }
    // b. Arrows: the light runs from the outer to the inner segment.
    const float outside = d.arrowOutsideOnTime, middle = d.arrowMiddleOnTime, inside = d.arrowInsideOnTime;
    const float fade = d.arrowFadeInTime;
    for (u32 target = 0; target < 17; ++target) {
        // Each target owns six consecutive parts, three right and then three left. The first right
        // segment answers for all six: if it is hidden, none of them is animated.
        const u32 right1 = TUTORIAL_ARROW_ENERGY_METER_RIGHT_1 + target * 6;
        if (!IsPartVisible(out, right1)) continue;
        struct Segment {
            float offset, hold, gap;
        };
        // Hold plus gap is the same sum for each segment, so their cycles are equally long and
        // never drift apart. With on times of 0.2, 0.3 and 0.4 the segments start at 0, 0.2 and
        // 0.5, and each cycle lasts 0.9 plus two fades.
        const Segment segments[3] = {{0.0f, outside, middle + inside},
                                     {outside, middle, inside + outside},
                                     {middle + outside, inside, middle + outside}};
        for (u32 k = 0; k < 3; ++k) {
            const Segment& g = segments[k];
            for (u32 part : {right1 + k, right1 + 3 + k})
                out.AnimateEmissive(part, time - g.offset, d.arrowMinEmissive, d.arrowMaxEmissive, fade, g.hold, fade,
                                    g.gap);
        }
    }
    // c. Hidden nodes.
    for (const rde::string& node : tutorial.hiddenNodes) SetNodeVisible(out, node.c_str(), false);
    // d. Hidden groups.
    for (const rde::string& name : tutorial.hiddenGroups) {
        // A group name the HUD does not know is skipped, as with the toggles.
        const VehicleHUDGroup* group = FindGroup(name.c_str());
        if (!group) continue;
        for (u32 i = 0; i < group->nodes.Length(); ++i) SetNodeVisible(out, group->nodes[i].c_str(), false);
    }
}

}  // namespace tavik
