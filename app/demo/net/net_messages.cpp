#include "net/net_messages.h"

namespace tavik {

int NetMessage::GetType(const yojimbo::Message& message) {
    const int type = message.GetType();
    tqAssertMsg(type < NetMessage::COUNT, "type < NetMessage::COUNT");
    return type;
}

yojimbo::MessageFactory* NetAdapter::CreateMessageFactory(yojimbo::Allocator& allocator) {
    return YOJIMBO_NEW(allocator, NetMessageFactory, allocator);
}

NetAdapter& GetNetAdapter() {
    // Holds no resources: ending it at exit frees nothing anyone still uses.
    static NetAdapter s_adapter;
    return s_adapter;
}

}  // namespace tavik
