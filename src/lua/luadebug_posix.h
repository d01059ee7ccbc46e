#pragma once
// The debugger link over the tilde kit's POSIX host. It adds no virtual
// function: what the kit calls is the host's.
#include "tavik/lua/luadebug.h"
#include "tilde/tilde.h"

namespace tavik {

class TildeImpl final : public Tilde, public tilde::LuaHostPosix {
public:
    explicit TildeImpl(u16 port);
};

}  // namespace tavik
