// Numbers as stored bits: raw values masked to their bit count, or values
// mapped onto their declared range with numBits bits.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/replication/replication_texts.h"
#include "core/replication/replication_warnings.h"
#include "tavik/core/bind.h"
#include "tavik/core/log.h"
#include "tavik/core/replication/bitstream.h"

namespace tavik {

constinit ReplicationWarnings g_replicationWarnings;

bool ReplicationWarnings::First(const void* key) {
    const s64 k = s64(reinterpret_cast<uintptr_t>(key));
    // Slots fill in order and never empty, so a seen key is met before the
    // first free slot.
    for (Atomic64& slot : m_seen) {
        if (slot.SetIfEqual(k, 0)) return true;
        if (s64(slot) == k) return false;
    }
    return false;  // every slot taken: quiet rather than a flood
}

void ReplicationWarnings::Reset() {
    for (Atomic64& slot : m_seen) slot = 0;
}

}  // namespace tavik

namespace tavik::bind {

namespace {

float LowFloat(u64 value) {
    const u32 word = static_cast<u32>(value);
    float f;
    memcpy(&f, &word, 4);
    return f;
}

u64 FloatBits(float f) {
    u32 word;
    memcpy(&word, &f, 4);
    return word;
}

// Signed members narrower than 32 bits come in zero-extended.
s32 SignedValue(const DataBinding& d, u64 value) {
    if (d.primitive == DataBinding::S8) return static_cast<s8>(value);
    if (d.primitive == DataBinding::S16) return static_cast<s16>(value);
    return static_cast<s32>(static_cast<u32>(value));
}

// trunc(num / den + 0.5) for num, den >= 0 without leaving the integers.
u64 RoundedRatio(unsigned __int128 num, unsigned __int128 den) { return static_cast<u64>((2 * num + den) / (2 * den)); }

// Checked per element: arrays of floats are quantised element by element.
u64 QuantizeFloat(const DataBinding& d, u64 value, u64 maxValue) {
    tqAssertMsg((d.elementSize == 4 && d.primitive == DataBinding::Float) ||
                    (d.size % 4 == 0 && d.primitive == DataBinding::Structure),
                tqREPLICATION_TEXT_FLOAT_MEMBER);
    const DataFormat::FloatRange r = d.format.extra.frange;
    float v = LowFloat(value);
    if (!(v >= r.min && v <= r.max)) {
        if (g_replicationWarnings.First(&d))
            tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_FLOAT_RANGE, d.name, v, r.min, r.max);
        v = v > r.max ? r.max : (v >= r.min ? v : r.min);  // NaN becomes min
    }
    const float range = r.max - r.min;
    // An empty (or inverted) range has one value, stored as 0.
    if (!(range > 0)) return 0;
    const double q = static_cast<double>(maxValue) / range * (static_cast<double>(v) - r.min) + 0.5;
    if (!(q < 18446744073709551616.0)) return maxValue;
    const u64 bits = static_cast<u64>(q);
    return bits < maxValue ? bits : maxValue;
}

u64 QuantizeInteger(const DataBinding& d, u64 value, u64 maxValue) {
    const DataFormat::IntRange r = d.format.extra.irange;
    s32 i = SignedValue(d, value);
    if (i < r.min || i > r.max) {
        if (g_replicationWarnings.First(&d))
            tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_INT_RANGE, d.name, i, r.min, r.max);
        i = i > r.max ? r.max : r.min;
    }
    if (r.max <= r.min) return 0;
    const u64 distance = static_cast<u64>(static_cast<s64>(i) - r.min);
    if (d.format.IsOffset()) {
        tqAssertMsg((distance & maxValue) == distance, tqREPLICATION_TEXT_FITS);
        return distance & maxValue;
    }
    const u32 range = static_cast<u32>(r.max) - static_cast<u32>(r.min);
    const u64 bits = RoundedRatio(static_cast<unsigned __int128>(distance) * maxValue, range);
    return bits < maxValue ? bits : maxValue;
}

}  // namespace

u64 DataBinding::Quantize(u64 value) const {
    const u32 numBits = format.NumBits();
    const u64 maxValue = BitMask(numBits);
    if (!format.IsQuantized()) {
        const u64 bits = value & maxValue;
        if (bits != value && g_replicationWarnings.First(this)) {
            const int significant = 64 - __builtin_clzll(value);
            tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_BIT_LIMIT, name, static_cast<unsigned long long>(value),
                      significant, significant == 1 ? "" : "s", static_cast<int>(numBits));
        }
        return bits;
    }
    if (format.IsFloatRange()) return QuantizeFloat(*this, value, maxValue);
    if (numBits > 32) {
        tqAssertMsg(false, tqREPLICATION_TEXT_TODO);
        return value & maxValue;
    }
    return QuantizeInteger(*this, value, maxValue);
}

u64 DataBinding::Unquantize(u64 bits, bool& clamped) const {
    if (!format.IsQuantized()) return bits;
    const u32 numBits = format.NumBits();
    if (numBits > 32) {
        tqAssertMsg(false, tqREPLICATION_TEXT_TODO);
        return bits;
    }
    const u64 maxValue = BitMask(numBits);
    if (!tqVerifyMsg((bits & maxValue) == bits, tqREPLICATION_TEXT_FITS)) bits &= maxValue;
    if (format.IsFloatRange()) {
        const DataFormat::FloatRange r = format.extra.frange;
        const float range = r.max - r.min;
        if (maxValue == 0 || !(range > 0)) return FloatBits(r.min);
        float v = static_cast<float>(static_cast<double>(bits) / static_cast<double>(maxValue) * range + r.min);
        // bits <= maxValue keeps v inside the range up to rounding.
        if (v > r.max) v = r.max;
        if (v < r.min) v = r.min;
        return FloatBits(v);
    }
    const DataFormat::IntRange r = format.extra.irange;
    s64 i;
    if (format.IsOffset()) {
        i = static_cast<s64>(bits) + r.min;
    } else {
        const u32 range = r.max > r.min ? static_cast<u32>(r.max) - static_cast<u32>(r.min) : 0;
        i = maxValue ? static_cast<s64>(RoundedRatio(static_cast<unsigned __int128>(bits) * range, maxValue)) + r.min
                     : r.min;
    }
    // Reachable from a stream: outside data, so a logged refusal, not an assertion.
    if (i < r.min || i > r.max) {
        tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_INT_RANGE, name, static_cast<int>(i), r.min, r.max);
        i = i > r.max ? r.max : r.min;
        clamped = true;
    }
    return static_cast<u64>(i);
}

}  // namespace tavik::bind
