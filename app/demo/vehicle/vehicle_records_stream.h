#pragma once
// The replicated physics records of a vehicle: the saved car state with its
// wheels and the per-tick physics result. Each has a writer of its own that
// quantises against the exact range fractions in double precision; the
// generic member walk reads what it wrote, unquantising with the records'
// float range ends.
#include <cstddef>
#include <cstring>

#include "core/replication/replication_warnings.h"
#include "vehicle/vehicle_physics.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/replication/serialize.h"

namespace tavik {

// A range end as the exact fraction num / den. The record stores it as a
// float; the writers quantise with the fraction itself.
struct Ratio {
    s64 num;
    s64 den;
    constexpr double Value() const { return static_cast<double>(num) / static_cast<double>(den); }
    constexpr float Stored() const { return static_cast<float>(Value()); }
};

// A float member quantised onto [min, max] in `bits` bits.
struct ExactRange {
    Ratio min;
    Ratio max;
    u32 bits;
};
consteval bind::FormatDesc ExactFraction(ExactRange r) {
    return bind::DataFormatFraction(r.min.Stored(), r.max.Stored(), r.bits);
}

// The members already reported out of range, by their ranges: the set the
// generic writers keep.
inline ReplicationWarnings& g_rangeWarnings = g_replicationWarnings;

// The stored bits of v: clamped into the range (not a number becomes min,
// both reported once per member), then q = floor((v - min) x f + 0.5) with
// f = (2^bits - 1) x (1 / (max - min)), capped at 2^bits - 1.
u64 QuantizeExact(const char* name, const ExactRange& range, float value);

// Writes one framed record member by member, in the widths its reflection
// declares: the begin marker on construction, the end marker on End().
class RecordWriter {
public:
    explicit RecordWriter(BitStream<1>& stream) : m_stream(stream) { stream.WriteBits(kObjectBeginMarker, 64); }
    void End() { m_stream.WriteBits(kObjectEndMarker, 64); }

    void Range(const char* name, const ExactRange& range, float value) {
        m_stream.WriteBits(QuantizeExact(name, range, value), range.bits);
    }
    void Range(const char* name, const ExactRange& range, const TVec3<float>& value) {
        for (u32 i = 0; i < 3; ++i) Range(name, range, value[i]);
    }
    // A raw member that may hold bits above its width: reported and masked.
    void Raw(const char* name, u64 value, u32 bits);
    // A boolean as its stored byte: one holding neither 0 nor 1 is reported.
    void Flag(const char* name, const bool& flag) {
        u8 byte;
        memcpy(&byte, &flag, 1);
        Raw(name, byte, 1);
    }
    // A raw member that always fits its width.
    void Bits(u64 value, u32 bits) { m_stream.WriteBits(value, bits); }
    template <class T>
    void Nested(const T& object) {
        SerializeObjectFramed(m_stream, &object, bind::TypeOf<T>());
    }
    // One presence bit, then the object when there is one.
    template <class T>
    void Optional(const T* object) {
        m_stream.WriteBit(object != nullptr);
        if (object) Nested(*object);
    }

private:
    BitStream<1>& m_stream;
};

// The replicated ranges, by member.
struct WheelStateRanges {
    static constexpr Ratio kRollMin{-1, 100};
    static constexpr Ratio kRollMax{65657235, 995207};
    static constexpr ExactRange cur_spring_len{{0, 1}, {1, 1}, 8};
    static constexpr ExactRange damper_speed{{-80, 1}, {80, 1}, 7};
    static constexpr ExactRange brake_tor{{0, 1}, {4000, 1}, 7};
    static constexpr ExactRange w{{-6000, 1}, {6000, 1}, 8};
    static constexpr ExactRange roll_angle{kRollMin, kRollMax, 16};
    static constexpr ExactRange roll_tyre_angle{kRollMin, kRollMax, 16};
    static constexpr ExactRange trans_Torque{{-4800, 1}, {4800, 1}, 8};
    static constexpr ExactRange longtitude_force{{-700000, 1}, {700000, 1}, 8};
};
struct CarStateRanges {
    static constexpr ExactRange wDiff{{-2000, 1}, {2000, 1}, 7};
    static constexpr ExactRange wDiffF{{-4000, 1}, {4000, 1}, 7};
    static constexpr ExactRange wDiffR{{-1500, 1}, {1500, 1}, 7};
    static constexpr ExactRange accel{{0, 1}, {1, 1}, 6};
    static constexpr ExactRange wEngine{{0, 1}, {5000, 1}, 7};
    static constexpr ExactRange steer_ang{{-1, 1}, {1, 1}, 6};
    static constexpr ExactRange load{{0, 1}, {1, 1}, 3};
};
struct VehiclePhysicsResultRanges {
    static constexpr ExactRange packedPosition{{0, 1}, {16777216, 1}, 24};
    static constexpr u32 kOrientationBits = 48;
    static constexpr ExactRange velocity{{-278, 1}, {278, 1}, 16};
    static constexpr ExactRange avelocity{{-42, 1}, {42, 1}, 12};
};

void WriteWheelState(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);
void WriteCarState(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);
void WriteVehiclePhysicsResult(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);

}  // namespace tavik

// The saved state keeps its wheels in one array; the stream carries the
// first four as members "w0" to "w3".
#define tqCAR_STATE_WHEEL(i)                                                                       \
    ::tavik::bind::Field<::tavik::CarState, ::tavik::WheelState>(                                  \
        nullptr, "w" #i, offsetof(::tavik::CarState, wheels) + (i) * sizeof(::tavik::WheelState), \
        ::tavik::bind::DataFormatSubObject())

tqREFLECT(tavik::WheelState, "struct tavik::WheelState",
          tqFIELD(cur_spring_len, ::tavik::ExactFraction(::tavik::WheelStateRanges::cur_spring_len)),
          tqFIELD(damper_speed, ::tavik::ExactFraction(::tavik::WheelStateRanges::damper_speed)),
          tqFIELD(brake_tor, ::tavik::ExactFraction(::tavik::WheelStateRanges::brake_tor)),
          tqFIELD(w, ::tavik::ExactFraction(::tavik::WheelStateRanges::w)),
          tqFIELD(roll_angle, ::tavik::ExactFraction(::tavik::WheelStateRanges::roll_angle)),
          tqFIELD(roll_tyre_angle, ::tavik::ExactFraction(::tavik::WheelStateRanges::roll_tyre_angle)),
          tqFIELD(trans_Torque, ::tavik::ExactFraction(::tavik::WheelStateRanges::trans_Torque)),
          tqFIELD(longtitude_force, ::tavik::ExactFraction(::tavik::WheelStateRanges::longtitude_force)),
          ::tavik::bind::SerializeCustom<&::tavik::WriteWheelState>());

tqREFLECT(tavik::CarState, "struct tavik::CarState",
          tqFIELD(wDiff, ::tavik::ExactFraction(::tavik::CarStateRanges::wDiff)),
          tqFIELD(wDiffF, ::tavik::ExactFraction(::tavik::CarStateRanges::wDiffF)),
          tqFIELD(wDiffR, ::tavik::ExactFraction(::tavik::CarStateRanges::wDiffR)),
          tqFIELD(accel, ::tavik::ExactFraction(::tavik::CarStateRanges::accel)),
          tqFIELD(wEngine, ::tavik::ExactFraction(::tavik::CarStateRanges::wEngine)),
          tqFIELD(steer_ang, ::tavik::ExactFraction(::tavik::CarStateRanges::steer_ang)),
          tqFIELD(load, ::tavik::ExactFraction(::tavik::CarStateRanges::load)), tqCAR_STATE_WHEEL(0),
          tqCAR_STATE_WHEEL(1), tqCAR_STATE_WHEEL(2), tqCAR_STATE_WHEEL(3),
          ::tavik::bind::SerializeCustom<&::tavik::WriteCarState>());

tqREFLECT(tavik::VehiclePhysicsResult, "struct tavik::VehiclePhysicsResult",
          tqFIELD(packedPosition, ::tavik::ExactFraction(::tavik::VehiclePhysicsResultRanges::packedPosition)),
          tqFIELD(packedOrientation,
                  ::tavik::bind::DataFormatRaw(::tavik::VehiclePhysicsResultRanges::kOrientationBits)),
          tqFIELD(velocity, ::tavik::ExactFraction(::tavik::VehiclePhysicsResultRanges::velocity)),
          tqFIELD(avelocity, ::tavik::ExactFraction(::tavik::VehiclePhysicsResultRanges::avelocity)),
          tqFIELD(stateBackup, ::tavik::bind::DataFormatSubObject()),
          ::tavik::bind::SerializeCustom<&::tavik::WriteVehiclePhysicsResult>());
