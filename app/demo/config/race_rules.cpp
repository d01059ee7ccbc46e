// The records of the types that race_rules.h declares.
#include "config/race_rules.h"

tqREGISTER_TYPE(tavik::GameRules);
tqREGISTER_TYPE(tavik::TrackType::Type);
tqREGISTER_TYPE(tavik::SectorUpgradeType);
tqREGISTER_TYPE(tavik::RRCellAccess);
tqREGISTER_TYPE(tavik::RRCellCollection);
tqREGISTER_TYPE(tavik::RRSectorInGameUpgrade);
tqREGISTER_TYPE(tavik::RREnergyBonus);
tqREGISTER_TYPE(tavik::RaceRules);
