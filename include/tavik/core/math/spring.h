#pragma once
// Damped springs that chase a moving target (the cameras use them).
#include "tavik/core/math/vec.h"

namespace tavik {

class Spring4 {
public:
    // velocity += dt * (stiffness * (target - position) - damping * velocity);
    // then position += dt * velocity.
    void Update(float dt);

    TVec4<float> m_position;
    TVec4<float> m_target;
    TVec4<float> m_velocity;
    float m_stiffness = 0.0f;
    float m_damping = 0.0f;
};

// A Spring4 whose velocity is also pushed by the mean and the trend of the
// recent offsets (target - position), kept in a history of `capacity` samples
// on the engine heap.
class SmoothedSpring4 : public Spring4 {
public:
    explicit SmoothedSpring4(u32 capacity);
    ~SmoothedSpring4();
    SmoothedSpring4(const SmoothedSpring4&) = delete;
    SmoothedSpring4& operator=(const SmoothedSpring4&) = delete;

    // Returns the new position.
    TVec4<float> Update(float dt);

    // Forgets the recent offsets (a spring put at rest starts afresh).
    void ClearHistory() { m_count = 0; }
    u32 Capacity() const { return m_capacity; }
    u32 Count() const { return m_count; }

    float m_averageGain = 0.0f;
    float m_trendGain = 0.0f;

private:
    void Push(const TVec4<float>& sample);

    TVec4<float>* m_history = nullptr;  // oldest first
    u32 m_capacity = 0;
    u32 m_count = 0;
};

}  // namespace tavik
