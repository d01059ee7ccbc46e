/*
 * Defines one 16-bit id type for each kind of component row. Each alias wraps an unsigned short
 * with its own tag, so two ids with equal numbers still have different types, and overloads and
 * templates can tell them apart. The header needs only the wrapper template, so code can name an
 * id without including the system that owns the rows.
 */
#pragma once
// The ids of the gameplay component tables: one tag per row type, an id is
// the row's slot index + 1 and 0 means no row.
#include "tavik/core/primitive_wrap.h"

namespace tavik {

// The tags stay incomplete: they serve only as template arguments, so they need no definition. If
// two aliases shared a tag they would name the same type, and the compiler would take one id for
// the other. With slot index + 1 in 16 bits, slot 0 has id 1 and slot 65534 has id 65535, the
// largest that fits.
struct tag_EnergyComponentId;
struct tag_PlasmaComponentId;
struct tag_WindComponentId;
struct tag_WrongWayComponentId;
struct tag_BoosterComponentId;
struct tag_FusionComponentId;
struct tag_UpgradesComponentId;
struct tag_KersComponentId;
struct tag_GliderComponentId;
struct tag_CheckpointComponentId;
struct tag_SectorUpgradeComponentId;
struct tag_SectorCellComponentId;
struct tag_SectorPadComponentId;
struct tag_DeathzoneComponentId;
struct tag_ResetComponentId;
struct tag_TrackAbilityComponentId;
struct tag_TrackEffectComponentId;

using EnergyComponentId = PrimitiveWrap<unsigned short, tag_EnergyComponentId, 1>;
using PlasmaComponentId = PrimitiveWrap<unsigned short, tag_PlasmaComponentId, 1>;
using WindComponentId = PrimitiveWrap<unsigned short, tag_WindComponentId, 1>;
using WrongWayComponentId = PrimitiveWrap<unsigned short, tag_WrongWayComponentId, 1>;
using BoosterComponentId = PrimitiveWrap<unsigned short, tag_BoosterComponentId, 1>;
using FusionComponentId = PrimitiveWrap<unsigned short, tag_FusionComponentId, 1>;
using UpgradesComponentId = PrimitiveWrap<unsigned short, tag_UpgradesComponentId, 1>;
using KersComponentId = PrimitiveWrap<unsigned short, tag_KersComponentId, 1>;
using GliderComponentId = PrimitiveWrap<unsigned short, tag_GliderComponentId, 1>;
using CheckpointComponentId = PrimitiveWrap<unsigned short, tag_CheckpointComponentId, 1>;
using SectorUpgradeComponentId = PrimitiveWrap<unsigned short, tag_SectorUpgradeComponentId, 1>;
using SectorCellComponentId = PrimitiveWrap<unsigned short, tag_SectorCellComponentId, 1>;
using SectorPadComponentId = PrimitiveWrap<unsigned short, tag_SectorPadComponentId, 1>;
using DeathzoneComponentId = PrimitiveWrap<unsigned short, tag_DeathzoneComponentId, 1>;
using ResetComponentId = PrimitiveWrap<unsigned short, tag_ResetComponentId, 1>;
using TrackAbilityComponentId = PrimitiveWrap<unsigned short, tag_TrackAbilityComponentId, 1>;
using TrackEffectComponentId = PrimitiveWrap<unsigned short, tag_TrackEffectComponentId, 1>;

// The capsules of the track effects.
struct tag_AreaOfEffectComponentId;
using AreaOfEffectComponentId = PrimitiveWrap<unsigned short, tag_AreaOfEffectComponentId, 1>;

}  // namespace tavik
