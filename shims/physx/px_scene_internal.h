#pragma once
#include <atomic>

#include "physx/px_scene.h"

namespace physx {

struct PxScene::QueryCounters {
    std::atomic<PxU64> raycasts{0};
    std::atomic<PxU32> running{0};
    std::atomic<PxU32> peak{0};
};

}  // namespace physx
