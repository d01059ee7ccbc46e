// Preparing the AI drivers' pack for a track: every record placed on the
// track, broken recordings found, paths and speeds measured, and the arrays
// sorted by track location that the drivers search.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/replay_read.h"
#include "ai/vehicle_replay.h"
#include "core/os/os_file.h"
#include "tavik/core/profile.h"
#include "track/track_spatial.h"

namespace tavik {

namespace {

constexpr u32 kCoverageBuckets = 100;
constexpr u32 kSparseEmptyBuckets = 10;
constexpr s32 kAvgSpeedBefore = 20;
constexpr s32 kAvgSpeedAfter = 19;

float LocateOnTrack(const TrackSpatial& spatial, const TVec3<float>& p, bool first, float previous) {
    float loc = 0.0f;
    if (spatial.PositionToLocation(TVec4FromVec3(p, 1.0f), loc) || first) return loc;
    return previous;
}

u32 CoverageBucket(float location, float scale) {
    const float b = std::round(location * scale);
    if (!(b > 0.0f)) return 0;
    return b > 99.0f ? 99u : u32(b);
}

}  // namespace

void VehicleReplay::InitTrack(void* data, internal::ThreadId*) {
    tqPROFILE_ZONE("InitTrack");
    auto* replay = static_cast<VehicleReplay*>(data);
    if (tqVerifyMsg(replay->track, "track")) replay->PrepareTrack(*replay->track);
    replay->ready = 1;
}

void VehicleReplay::PrepareTrack(const TrackSpatial& spatial) {
    ReplayState& s = *state;
    const u32 N = spatial.NumSamples();
    const float scale = N ? 100.0f / float(N) : 0.0f;
    u32 histogram[kCoverageBuckets] = {};
    const u32 ns = s.m_samples.Count();
    const u32 ni = s.m_inputs.Count();

    {
        tqPROFILE_ZONE("LocateSamples");
        float previous = 0.0f;
        for (u32 i = 0; i < ns; ++i) {
            VehicleSampleKeyframe2& k = s.m_samples[i];
            k.location = LocateOnTrack(spatial, k.position, i == 0, previous);
            previous = k.location;
            ++histogram[CoverageBucket(k.location, scale)];
            k.failure = false;
            k.timeLeft = 100.0f;
            k.pathIndex = 0;
            k.speed = Length(DecodeReplayVelocity(k.velocity));
            k.avgSpeed = k.speed;
        }
    }
    u32 emptyBuckets = 0;
    for (u32 c : histogram) emptyBuckets += c == 0;

    {
        tqPROFILE_ZONE("LocateInputs");
        const VehiclePhysicsResult blank;
        float previous = 0.0f;
        for (u32 i = 0; i < ni; ++i) {
            VehicleInputs2& r = s.m_inputs[i];
            const VehicleSample sample = ReadReplaySample(s, r.lapTime, r.lap, blank, r.replayIndex);
            r.location = LocateOnTrack(spatial, sample.position, i == 0, previous);
            previous = r.location;
            r.position = sample.position;
            r.speed = Length(sample.velocity);
        }
    }

    {
        // Recorded resets mark no failure: played-back inputs never hold one.
        tqPROFILE_ZONE("IdentifyFailurePaths");
        VehicleUserInput played;
        for (u32 t = ns; t-- > 1;) {
            const VehicleSampleKeyframe2& u = s.m_samples[t];
            if (!s.active || !ReadReplayInputs(s, u.time, -1, played)) continue;
            VehicleSampleKeyframe2& v = s.m_samples[t - 1];
            const float dt = u.time - v.time;
            // Two keyframes at one time (or out of order) cannot be judged.
            if (!(dt > 0.0f) || !std::isfinite(dt)) {
                v.failure = true;
                continue;
            }
            const TVec3<float> d = Vec3Scale(Vec3Sub(u.position, v.position), 1.0f / dt);
            const TVec3<float> a = DecodeReplayVelocity(u.velocity);
            const TVec3<float> b = DecodeReplayVelocity(v.velocity);
            const float d2 = LengthSquared(d);
            if ((Dot(d, a) < 0.0f && Dot(d, b) < 0.0f) || (d2 > 2.0f * LengthSquared(a) && d2 > 2.0f * LengthSquared(b)))
                v.failure = true;
        }
    }

    if (ns > 0) {
        tqPROFILE_ZONE("ProcessSamples");
        s.m_samples[ns - 1].timeLeft = 1.0f;
        s.m_samples[ns - 1].pathIndex = 0;
        for (u32 n = ns - 1; n-- > 0;) {
            VehicleSampleKeyframe2& F = s.m_samples[n];
            const VehicleSampleKeyframe2& G = s.m_samples[n + 1];
            if (F.failure) {
                F.timeLeft = 0.0f;
                F.pathIndex = s16(G.pathIndex + 1);
                continue;
            }
            F.timeLeft = F.gameplay.isAirmode && G.timeLeft == 0.0f ? 0.0f : G.timeLeft + (G.time - F.time);
            F.pathIndex = s16(G.pathIndex + ((F.lap & 0xFu) != (G.lap & 0xFu) ? 1 : 0));
        }
        {
            tqPROFILE_ZONE("avgSpeed");
            for (u32 l = 0; l < ns; ++l) {
                VehicleSampleKeyframe2& K = s.m_samples[l];
                const s32 from = std::max(0, s32(l) - kAvgSpeedBefore);
                const s32 to = std::min(s32(ns) - 1, s32(l) + kAvgSpeedAfter);
                float sum = 0.0f;
                u32 count = 0;
                bool failed = false;
                for (s32 j = from; j <= to; ++j) {
                    const VehicleSampleKeyframe2& J = s.m_samples[u32(j)];
                    if ((J.lap & 0xFu) != (K.lap & 0xFu) || J.pathIndex != K.pathIndex) continue;
                    failed = failed || J.failure;
                    sum += J.speed;
                    ++count;
                }
                K.avgSpeed = failed ? 0.0f : sum / float(count);
            }
        }
        tqPROFILE_ZONE("sort");
        s.m_sortedSamples.reserve(s.m_sortedSamples.size() + ns);
        for (u32 i = 0; i < ns; ++i) s.m_sortedSamples.push_back(s.m_samples[i]);
        std::sort(s.m_sortedSamples.begin(), s.m_sortedSamples.end(),
                  [](const VehicleSampleKeyframe2& a, const VehicleSampleKeyframe2& b) { return a.location < b.location; });
        s.m_sortedForwards.clear();
        s.m_sortedForwards.reserve(s.m_sortedSamples.size());
        for (const VehicleSampleKeyframe2& k : s.m_sortedSamples) s.m_sortedForwards.push_back(KeyframeForward(k));
    }

    {
        tqPROFILE_ZONE("SortInputs");
        s.m_sortedInputs.reserve(s.m_sortedInputs.size() + ni);
        for (u32 i = 0; i < ni; ++i) s.m_sortedInputs.push_back(s.m_inputs[i]);
        std::sort(s.m_sortedInputs.begin(), s.m_sortedInputs.end(),
                  [](const VehicleInputs2& a, const VehicleInputs2& b) { return a.location < b.location; });
    }

    // A lone file that covers too little of the track is not drawn again.
    if (emptyBuckets >= kSparseEmptyBuckets && loadedCount == 1 && lastLoadedFile) {
        tqPROFILE_ZONE("_unlink");
        s32 error = 0;
        os::RemoveFile(lastLoadedFile, &error);
    }
}

}  // namespace tavik
