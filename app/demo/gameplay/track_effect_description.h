/*
 * Defines the plain record that describes one track effect, with the two one-byte enumerations
 * that say what it does and what form it takes. Laying an effect copies the limits and multipliers
 * into the live effect, so a later change to a description does not reach effects already on the
 * track. The reflection entries at the end set how each field is packed, so a new field,
 * enumerator or range has to be entered there as well.
 */
#pragma once
// What a track ability lays on the track and how it may be used: the record
// the scripts fill and each ability row keeps a copy of.
#include "tavik/core/assert.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "gameplay/generated_writer.h"

namespace tavik {

// The values travel as numbers. The reflected range of effectType ends at 4 and the row check of
// live effects takes Drag as the highest, so a type added after Drag needs both changed.
struct TrackEffect {
    enum Type : u8 { GiveEnergy = 0, DrainEnergy = 1, StealEnergy = 2, Boost = 3, Drag = 4 };
};

// Effects that take from the vehicle they touch; any other value is reported.
inline bool IsDamaging(TrackEffect::Type type) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a type is added. A byte outside the enumeration, which the Lua reader lets through, is
    // reported and counts as not damaging.
    switch (type) {
        case TrackEffect::DrainEnergy:
        case TrackEffect::StealEnergy:
        case TrackEffect::Drag:
            return true;
        case TrackEffect::GiveEnergy:
        case TrackEffect::Boost:
            return false;
    }
    tqAssertMsg(false, "false");
    return false;
}

// Order and values matter: the animation takes everything up to PadBehind as a pad, and the value
// indexes the spawn and despawn times.
struct TrackEffectShape {
    enum Type : u8 {
        PadAttached = 0,
        PadCentered = 1,
        PadBehind = 2,
        TrackCollar = 3,
        TrackCollarProjectile = 4,
        SingleBeam = 5,
        CurvingBeam = 6,
        TrailBehind = 7,
        TrailCentered = 8,
    };
    // One past the last shape, so it grows with the enumeration, as does the range 0 to 8 of the
    // reflected shapeType.
    static constexpr u32 COUNT = 9;
};

struct TrackEffectDescription {
    TrackEffect::Type effectType = TrackEffect::GiveEnergy;
    TrackEffectShape::Type shapeType = TrackEffectShape::PadCentered;
    rde::string iconTexture;
    float cooldown = 0.0f;  // seconds
    float energyCost = 25.0f;
    // Seconds since the effect was laid. For this and the three limits below 0 means no limit, and
    // the first one reached starts the despawn.
    float lifetimeLimit = 0.0f;
    float usageTimeLimit = 0.0f;
    // Counted in what the effect type gives out: energy for the energy types, force times time for
    // Boost, and force times speed times time for Drag.
    float usageLimit = 0.0f;
    // The live effect keeps only the low 8 bits, so 255 is the highest limit that arrives
    // unchanged.
    u32 touchLimit = 0;
    float abilityMultiplier = 1.0f;
    // Scales the radius of pads and collars, the length of beams, and the number of segments of
    // curving beams and trails.
    float sizeMultiplier = 1.0f;
    // At most 32, the number of instance slots in an ability row.
    u32 maxInstances = 1;
    bool allowNeutralSectors = true;
    bool allowOwnedSectors = true;
    bool allowEnemySectors = true;
    bool reactToCaptures = true;
    bool spreadWithinSector = true;
    bool spreadToNeighbors = true;
    bool spreadEverywhere = false;
    bool applyFriends = true;
    bool applyEnemies = true;
    bool replaceOldest = true;
    bool highPriorityPaint = false;
    bool requireWheelsDown = true;
};

}  // namespace tavik

// Both enumerations are stored in one byte, and their records say so.
tqREFLECT(tavik::TrackEffect::Type, "enum tavik::TrackEffect::Type", ::tavik::bind::ScriptName("TrackEffect"),
          ::tavik::bind::StoredWidth(), tqENUMERATOR(GiveEnergy), tqENUMERATOR(DrainEnergy),
          tqENUMERATOR(StealEnergy), tqENUMERATOR(Boost), tqENUMERATOR(Drag));
// COUNT bounds shape values in code and is no shape.
tqREFLECT(tavik::TrackEffectShape::Type, "enum tavik::TrackEffectShape::Type",
          ::tavik::bind::ScriptName("TrackEffectShape"), ::tavik::bind::StoredWidth(), tqENUMERATOR(PadAttached),
          tqENUMERATOR(PadCentered), tqENUMERATOR(PadBehind), tqENUMERATOR(TrackCollar),
          tqENUMERATOR(TrackCollarProjectile), tqENUMERATOR(SingleBeam), tqENUMERATOR(CurvingBeam),
          tqENUMERATOR(TrailBehind), tqENUMERATOR(TrailCentered));
tqREFLECT(tavik::TrackEffectDescription, "struct tavik::TrackEffectDescription",
          tqFIELD(effectType, ::tavik::bind::DataFormatIntRange(0, 4, 32)),
          tqFIELD(shapeType, ::tavik::bind::DataFormatIntRange(0, 8, 32)),
          tqFIELD(iconTexture, ::tavik::bind::DataFormatString()), tqFIELD(cooldown, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(energyCost, ::tavik::bind::DataFormatRaw(32)), tqFIELD(lifetimeLimit, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(usageTimeLimit, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(usageLimit, ::tavik::bind::DataFormatRaw(32)), tqFIELD(touchLimit, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(abilityMultiplier, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(sizeMultiplier, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(maxInstances, ::tavik::bind::DataFormatIntRange(0, 32, 32)),
          tqFIELD(allowNeutralSectors, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(allowOwnedSectors, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(allowEnemySectors, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(reactToCaptures, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(spreadWithinSector, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(spreadToNeighbors, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(spreadEverywhere, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(applyFriends, ::tavik::bind::DataFormatRaw(1)), tqFIELD(applyEnemies, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(replaceOldest, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(highPriorityPaint, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(requireWheelsDown, ::tavik::bind::DataFormatRaw(1)), ::tavik::bind::LuaExposedWithTable(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::TrackEffectDescription>>());
