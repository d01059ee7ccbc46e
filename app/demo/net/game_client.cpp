#include "net/game_client.h"

#include "tavik/core/math/random.h"

namespace tavik {

GameClient::GameClient(Scope&, const NetConfig&, double) {
    do {
        m_clientId = (u64(GetThreadRandom()()) << 32) | GetThreadRandom()();
    } while (m_clientId == 0);
}

}  // namespace tavik
