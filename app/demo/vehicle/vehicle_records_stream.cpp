// Writers of the saved car state, its wheels and the physics result.
#include "vehicle/vehicle_records_stream.h"

#include <algorithm>
#include <cmath>

#include "core/replication/replication_texts.h"
#include "gameplay/generated_writer.h"
#include "tavik/core/log.h"

namespace tavik {

// With steer_ang = 0 in [-1, 1] and 6 bits, top is 63, f is 31.5 and q is floor(31.5 + 0.5) = 32.
// That reads back as about 0.016, since a symmetric range has no code for exactly 0.
u64 QuantizeExact(const char* name, const ExactRange& range, float value) {
    const double min = range.min.Value();
    const double max = range.max.Value();
    double v = value;
    // Negated so that NaN, which fails both comparisons, lands in this branch as well.
    if (!(v >= min && v <= max)) {
        // Keyed by the range's address, so the three axes of a vector, or the same field of all
        // four wheels, share one report.
        if (g_rangeWarnings.First(&range))
            tqLogWarn(tqREPLICATION_CHANNEL, tqREPLICATION_TEXT_FLOAT_RANGE, name, v,
                      static_cast<double>(range.min.Stored()), static_cast<double>(range.max.Stored()));
        v = v > max ? max : min;  // not a number becomes min
    }
    const u64 top = BitMask(range.bits);
    // The reciprocal is rounded before the scaling; dividing top by the span directly could differ
    // in the last bit and move a value across a step.
    const double f = static_cast<double>(top) * (1.0 / (max - min));
    const double q = std::floor((v - min) * f + 0.5);
    return q >= static_cast<double>(top) ? top : static_cast<u64>(q);
}

void RecordWriter::Raw(const char* name, u64 value, u32 bits) {
    m_stream.WriteBits(ReplicationBitLimit(name, value, bits), bits);
}

// Fields go out in the order of the tqREFLECT list, because the generic walk reads them back by
// it. A wheel takes 78 bits between its markers.
void WriteWheelState(BitStream<1>& stream, const void* object, const bind::TypeBinding&) {
    using R = WheelStateRanges;
    const WheelState& s = *static_cast<const WheelState*>(object);
    RecordWriter w(stream);
    // The suspension settles a hair below its stop: that is 0, not a fault.
    w.Range("cur_spring_len", R::cur_spring_len, std::max(s.cur_spring_len, 0.0f));
    w.Range("damper_speed", R::damper_speed, s.damper_speed);
    w.Range("brake_tor", R::brake_tor, s.brake_tor);
    w.Range("w", R::w, s.w);
    w.Range("roll_angle", R::roll_angle, s.roll_angle);
    w.Range("roll_tyre_angle", R::roll_tyre_angle, s.roll_tyre_angle);
    w.Range("trans_Torque", R::trans_Torque, s.trans_Torque);
    w.Range("longtitude_force", R::longtitude_force, s.longtitude_force);
    w.End();
}

void WriteCarState(BitStream<1>& stream, const void* object, const bind::TypeBinding&) {
    using R = CarStateRanges;
    const CarState& s = *static_cast<const CarState*>(object);
    // Writes the begin marker at once; End() has to be called explicitly, as no destructor writes
    // the end marker.
    RecordWriter w(stream);
    w.Range("wDiff", R::wDiff, s.wDiff);
    w.Range("wDiffF", R::wDiffF, s.wDiffF);
    w.Range("wDiffR", R::wDiffR, s.wDiffR);
    w.Range("accel", R::accel, s.accel);
    w.Range("wEngine", R::wEngine, s.wEngine);
    w.Range("steer_ang", R::steer_ang, s.steer_ang);
    w.Range("load", R::load, s.load);
    for (u32 i = 0; i < 4; ++i) w.Nested(s.wheels[i]);
    w.End();
}

void WriteVehiclePhysicsResult(BitStream<1>& stream, const void* object, const bind::TypeBinding&) {
    using R = VehiclePhysicsResultRanges;
    const VehiclePhysicsResult& r = *static_cast<const VehiclePhysicsResult*>(object);
    RecordWriter w(stream);
    // 24 bits over 16777216 make steps of about one unit per axis.
    w.Range("packedPosition", R::packedPosition, r.packedPosition);
    w.Raw("packedOrientation", r.packedOrientation, R::kOrientationBits);
    w.Range("velocity", R::velocity, r.velocity);
    w.Range("avelocity", R::avelocity, r.avelocity);
    // Without a saved state this is a single 0 bit.
    w.Optional(r.stateBackup);
    w.End();
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::WheelState);
tqREGISTER_TYPE(tavik::CarState);
tqREGISTER_TYPE(tavik::VehiclePhysicsResult);
