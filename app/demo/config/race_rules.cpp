// The records of the types that race_rules.h declares, and the writer of the
// replicated configuration records.
#include "config/race_rules.h"

#include "tavik/core/replication/serialize.h"

namespace tavik {

// The generic walk already writes every format these records use the way the
// readers expect, so the writer frames its members and leaves them to it.
void WriteConfigRecord(BitStream<1>& stream, const void* object, const bind::TypeBinding& type) {
    stream.WriteBits(kObjectBeginMarker, 64);
    SerializeObject(stream, object, type);
    stream.WriteBits(kObjectEndMarker, 64);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::GameRules);
tqREGISTER_TYPE(tavik::TrackType::Type);
tqREGISTER_TYPE(tavik::SectorUpgradeType);
tqREGISTER_TYPE(tavik::RRCellCollection);
tqREGISTER_TYPE(tavik::RRSectorInGameUpgrade);
tqREGISTER_TYPE(tavik::RREnergyBonus);
tqREGISTER_TYPE(tavik::RaceRules);
