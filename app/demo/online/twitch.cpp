#include "online/twitch.h"

namespace tavik {

void Twitch::RequestVideos(ArrayView<const rde::string> ids) {
    if (m_requestPending || !m_requested.empty()) return;
    for (u32 i = 0; i < ids.Size(); ++i) m_requested.push_back(ids[i]);
    m_requestPending = !m_requested.empty();
}

}  // namespace tavik
