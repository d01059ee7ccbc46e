// The two checks of the whole-object writers: one report text each.
#include "gameplay/generated_writer.h"

#include "core/replication/replication_texts.h"
#include "core/replication/replication_warnings.h"
#include "tavik/core/log.h"

namespace tavik {

u64 ReplicationBitLimit(const void* key, const char* name, u64 value, u32 bits) {
    const u64 kept = value & BitMask(bits);
    if (kept != value && g_replicationWarnings.First(key)) {
        // Here value is not zero, since losing bits needs a set bit, so the count of leading zeros
        // is defined. For 5 in 2 bits the report says 3 significant bits and 1 is kept.
        const int significant = 64 - __builtin_clzll(value);
        tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_BIT_LIMIT, name, static_cast<unsigned long long>(value),
                  significant, significant == 1 ? "" : "s", static_cast<int>(bits));
    }
    return kept;
}

u64 ReplicationFraction(const void* key, const char* name, double min, double max, double scale, u32 bits,
                        double value) {
    double y = value;
    if (!(value >= min) || value > max) {
        if (g_replicationWarnings.First(key))
            tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_FLOAT_RANGE, name, value, min, max);
        y = value > max ? max : min;  // not a number becomes min
    }
    const u64 top = BitMask(bits);
    const double q = (y - min) * scale + 0.5;
    // Rounding can pass the top code: 4.0 in [0, 4] with 9 bits gives 4 x 127.75 + 0.5 = 511.5,
    // capped at 511, while 2.0 gives 256.
    if (!(q < static_cast<double>(top))) return top;
    return static_cast<u64>(q);
}

}  // namespace tavik
