// Clear commands: what a pass keeps, clears or drops of its targets, in the
// packed form pass submission reads.
#include <cstring>

#include "tavik/core/log.h"
#include "tavik/gx/render_pass.h"

namespace tavik::gx {

namespace {

// Header bits and the depth and stencil words, shared by both forms.
struct ClearBuilder {
    u8 bits = 0;
    u8 restoreColor = 0xFF;
    u8 clearColor = 0;
    u32 numColours = 0;

    void DepthStencil(ClearMode depthMode, ClearMode stencilMode) {
        if (depthMode == ClearMode::Clear) bits |= ClearCommand::ClearDepthBit;
        if (depthMode == ClearMode::Restore) bits |= ClearCommand::RestoreDepthBit;
        if (stencilMode == ClearMode::Clear) bits |= ClearCommand::ClearStencilBit;
        if (stencilMode == ClearMode::Restore) bits |= ClearCommand::RestoreStencilBit;
    }
    // Allocates the command and writes its header, depth and stencil; returns
    // where the colours go.
    u32* Start(Scope& scope, u8 flags, float depth, u8 stencil, ClearCommand** out) const {
        const u32 words = (bits & ClearCommand::ClearDepthBit ? 1 : 0) +
                          (bits & ClearCommand::ClearStencilBit ? 1 : 0) + 4 * numColours;
        auto* cmd = static_cast<ClearCommand*>(scope.Alloc(4 + 4 * words, 4));
        cmd->bits = u8(bits | numColours << 4);
        cmd->restoreColor = restoreColor;
        cmd->clearColor = clearColor;
        cmd->flags = flags;
        u32* w = reinterpret_cast<u32*>(cmd + 1);
        if (cmd->ClearDepth()) std::memcpy(w++, &depth, 4);
        if (cmd->ClearStencil()) *w++ = stencil;
        *out = cmd;
        return w;
    }
};

bool Clears(ClearMode mode) { return mode == ClearMode::Clear || mode == ClearMode::ClearBits; }

// One colour slot: the four words, or for ClearBits the value and three
// all-ones words (the marker submission reads).
u32* PutColour(u32* w, ClearMode mode, const u32 (&bits)[4]) {
    if (mode == ClearMode::ClearBits) {
        tqAssertMsg(bits[1] == 0xFFFFFFFF, "cs.color[i].bits[1] == 0xFFFFFFFF");
        const u32 words[4] = {bits[0], 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        std::memcpy(w, words, 16);
    } else {
        std::memcpy(w, bits, 16);
    }
    return w + 4;
}

}  // namespace

ClearCommand* MakeClearCommand(Scope& scope, const ClearSettingsMrt& cs) {
    u32 numTargets = cs.numTargets;
    if (!tqVerifyMsg(numTargets <= 8, "cs.numTargets <= sizeof( ArraySize_( cs.color ).elems )")) numTargets = 8;
    ClearBuilder b;
    for (u32 i = 0; i < numTargets; ++i) {
        if (cs.color[i].mode != ClearMode::Restore) b.restoreColor &= u8(~(1u << i));
        if (Clears(cs.color[i].mode)) {
            b.clearColor |= u8(1u << i);
            ++b.numColours;
        }
    }
    b.DepthStencil(cs.depthMode, cs.stencilMode);
    ClearCommand* cmd = nullptr;
    u32* w = b.Start(scope, cs.flags, cs.depth, cs.stencil, &cmd);
    for (u32 i = 0; i < numTargets; ++i)
        if (Clears(cs.color[i].mode)) w = PutColour(w, cs.color[i].mode, cs.color[i].bits);
    return cmd;
}

ClearCommand* MakeClearCommand(Scope& scope, const ClearSettings& cs) {
    ClearBuilder b;
    b.restoreColor = cs.colorMode == ClearMode::Restore ? 0xFF : 0;
    if (Clears(cs.colorMode)) {
        b.clearColor = 0xFF;
        b.numColours = 1;
    }
    b.DepthStencil(cs.depthMode, cs.stencilMode);
    ClearCommand* cmd = nullptr;
    u32* w = b.Start(scope, cs.flags, cs.depth, cs.stencil, &cmd);
    if (Clears(cs.colorMode)) PutColour(w, cs.colorMode, cs.color.bits);
    return cmd;
}

}  // namespace tavik::gx
