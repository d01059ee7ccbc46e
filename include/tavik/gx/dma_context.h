#pragma once
// A command context of the GPU device. The immediate context belongs to the
// window thread.
#include "tavik/core/types.h"

namespace tavik::gx {

class DmaContext {
public:
    // Closes what was recorded so it is submitted before the next Present.
    void Finish();
    // Times Finish ran.
    u32 NumFinished() const;

protected:
    DmaContext() = default;
    ~DmaContext() = default;
    DmaContext(const DmaContext&) = delete;
    DmaContext& operator=(const DmaContext&) = delete;
};

}  // namespace tavik::gx
