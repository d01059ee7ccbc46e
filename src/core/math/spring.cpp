/*
 * Moves a four-component value towards a target with a damped spring, one step per Update.
 * SmoothedSpring4 first adjusts the velocity from a short history of past errors, then runs the
 * plain spring step.
 */
#include "tavik/core/math/spring.h"

#include <cstring>

#include "tavik/core/heap.h"

namespace tavik {

using V4 = TVec4<float>;

void Spring4::Update(float dt) {
    const V4 pull = Vec4Sub(Vec4Scale(Vec4Sub(m_target, m_position), m_stiffness), Vec4Scale(m_velocity, m_damping));
    // Position uses the velocity just computed, which keeps the spring more stable than the old
    // velocity would. With stiffness 100, damping 10 and dt 0.01, a resting spring 1 away from its
    // target gets velocity 1 and moves 0.01.
    m_velocity = Vec4Add(m_velocity, Vec4Scale(pull, dt));
    m_position = Vec4Add(m_position, Vec4Scale(m_velocity, dt));
    tqAssertMsg(!std::isnan(m_position[0]) && !std::isnan(m_position[1]) && !std::isnan(m_position[2]) &&
                    !std::isnan(m_position[3]),
                "!isnan(m_position[0]) && !isnan(m_position[1]) && !isnan(m_position[2]) && !isnan(m_position[3])");
}

SmoothedSpring4::SmoothedSpring4(u32 capacity) : m_capacity(capacity) {
    if (capacity) m_history = static_cast<V4*>(AlignedMalloc(u64(capacity) * sizeof(V4), alignof(V4), GlobalHeapTag()));
}

SmoothedSpring4::~SmoothedSpring4() {
    if (m_history) AlignedFree(m_history);
}

void SmoothedSpring4::Push(const V4& sample) {
    if (m_capacity == 0) return;
    // When full, the oldest sample is shifted out so m_history stays in time order, which the
    // trend in Update relies on.
    if (m_count == m_capacity) {
        memmove(m_history, m_history + 1, (m_capacity - 1) * sizeof(V4));
        --m_count;
    }
    m_history[m_count++] = sample;
}

V4 SmoothedSpring4::Update(float dt) {
    Push(Vec4Sub(m_target, m_position));
    if (m_count > 0) {
        V4 sum;
        for (u32 i = 0; i < m_count; ++i) sum = Vec4Add(sum, m_history[i]);
        const float count = static_cast<float>(m_count);
        auto perSample = [count](const V4& v) { return V4{v.x / count, v.y / count, v.z / count, v.w / count}; };
        const V4 mean = perSample(sum);
        // Newest minus oldest over the count: errors 4, 3, 2, 1 give a mean of 2.5 and a trend of
        // -0.75.
        const V4 trend = perSample(Vec4Sub(m_history[m_count - 1], m_history[0]));
        m_velocity = Vec4Add(m_velocity, Vec4Add(Vec4Scale(Vec4Scale(mean, m_averageGain), dt),
                                                 Vec4Scale(Vec4Scale(trend, m_trendGain), dt)));
    }
    Spring4::Update(dt);
    return m_position;
}

}  // namespace tavik
