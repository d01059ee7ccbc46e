#pragma once
// The seven messages client and server exchange, their factory and the
// adapter that hands the factory to the kit. Each message's own fields in
// their wire order and widths; the blocks they carry are net_blocks.h's.
//
// Threads: messages belong to the thread that runs the client or server.
#include "config/game_scene_config.h"
#include "tavik/core/assert.h"
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

struct NetMessage {
    enum Type : int {
        TimeRequest = 0,         // clock sync, both ways, channel 0
        ClientConnected = 1,     // the client's players, channel 1
        LoadingProgress = 2,     // channel 1
        SceneConfig = 3,         // block: the scene configuration, channel 1
        FullGameSnapshot = 4,    // block: a snapshot, channel 1 first, then 0
        UserInputSnapshot = 5,   // registered, never sent; ignored on arrival
        UserInput = 6,           // block: user-input entries, channel 0
        COUNT = 7,
    };
    // The message's type number; one of COUNT or more is reported and
    // returned all the same.
    static int GetType(const yojimbo::Message& message);
};

// Unsigned 64-bit values travel low word first.
template <typename Stream>
bool SerializeU64(Stream& stream, u64& value) {
    serialize_uint64(stream, value);
    return true;
}

struct TimeRequestData {
    u64 values[3] = {};  // microseconds, see ClockSyncClient
};
struct LoadingProgressData {
    u32 progress = 0;  // 0..255, 255: loaded
};
struct SnapshotData {
    double serverTime = 0;      // the server's clock when sent
    double simulationTime = 0;  // the state's simulation time
};
struct UserInputData {
    u32 unused = 0;  // always 0
};

class ImplTimeRequestMessage : public yojimbo::Message {
public:
    static constexpr int TypeId = NetMessage::TimeRequest;
    template <typename Stream>
    bool Serialize(Stream& stream) {
        for (u64& v : data.values)
            if (!SerializeU64(stream, v)) return false;
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
    TimeRequestData data;
};

// Player counts 1..4 as count - 1 in 2 bits; controllers -1..3 as index + 1
// in 3 bits (5 to 7 are refused on reading).
class ImplClientConnectedMessage : public yojimbo::Message {
public:
    static constexpr int TypeId = NetMessage::ClientConnected;
    static constexpr int kCountBits = 2;
    static constexpr int kControllerBits = 3;
    static constexpr int kControllerMax = 3;
    template <typename Stream>
    bool Serialize(Stream& stream) {
        if (!SerializeU64(stream, data.clientId)) return false;
        u32 count = data.PlayerCount() > 0 ? data.PlayerCount() - 1 : 0;
        serialize_bits(stream, count, kCountBits);
        if (Stream::IsReading) data.numPlayers = count + 1;
        for (u32 i = 0; i < data.PlayerCount(); ++i) {
            GameClientPlayer& p = data.players[i];
            u32 controller = u32(p.localController + 1);
            serialize_bits(stream, controller, kControllerBits);
            if (Stream::IsReading) {
                if (controller > kControllerMax + 1) return false;
                p.localController = s32(controller) - 1;
            }
            serialize_bool(stream, p.spectator);
        }
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
    GameClientConfig data;
};

class ImplLoadingProgressMessage : public yojimbo::Message {
public:
    static constexpr int TypeId = NetMessage::LoadingProgress;
    template <typename Stream>
    bool Serialize(Stream& stream) {
        serialize_bits(stream, data.progress, 8);
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
    LoadingProgressData data;
};

class ImplSceneConfigMessage : public yojimbo::BlockMessage {
public:
    static constexpr int TypeId = NetMessage::SceneConfig;
    template <typename Stream>
    bool Serialize(Stream&) {
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
};

template <int Type>
class ImplSnapshotMessage : public yojimbo::BlockMessage {
public:
    static constexpr int TypeId = Type;
    template <typename Stream>
    bool Serialize(Stream& stream) {
        return SerializeDouble(stream, data.serverTime) && SerializeDouble(stream, data.simulationTime);
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
    SnapshotData data;

private:
    template <typename Stream>
    static bool SerializeDouble(Stream& stream, double& value) {
        u64 bits = 0;
        if (Stream::IsWriting) std::memcpy(&bits, &value, sizeof bits);
        if (!SerializeU64(stream, bits)) return false;
        if (Stream::IsReading) std::memcpy(&value, &bits, sizeof bits);
        return true;
    }
};
using ImplFullGameSnapshotMessage = ImplSnapshotMessage<NetMessage::FullGameSnapshot>;
using ImplUserInputSnapshotMessage = ImplSnapshotMessage<NetMessage::UserInputSnapshot>;

class ImplUserInputMessage : public yojimbo::BlockMessage {
public:
    static constexpr int TypeId = NetMessage::UserInput;
    template <typename Stream>
    bool Serialize(Stream& stream) {
        serialize_uint16(stream, data.unused);
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
    UserInputData data;
};

YOJIMBO_MESSAGE_FACTORY_START(NetMessageFactory, NetMessage::COUNT);
YOJIMBO_DECLARE_MESSAGE_TYPE(NetMessage::TimeRequest, ImplTimeRequestMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(NetMessage::ClientConnected, ImplClientConnectedMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(NetMessage::LoadingProgress, ImplLoadingProgressMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(NetMessage::SceneConfig, ImplSceneConfigMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(NetMessage::FullGameSnapshot, ImplFullGameSnapshotMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(NetMessage::UserInputSnapshot, ImplUserInputSnapshotMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(NetMessage::UserInput, ImplUserInputMessage);
YOJIMBO_MESSAGE_FACTORY_FINISH();

// Only the message factory is ours; the other hooks are the kit's.
class NetAdapter : public yojimbo::Adapter {
public:
    yojimbo::MessageFactory* CreateMessageFactory(yojimbo::Allocator& allocator) override;
};
// The process's one adapter, made on first use.
NetAdapter& GetNetAdapter();

// The typed fields of a message of M's type; a message of another type is
// reported, and null returned.
template <class M>
auto* GetMessageData(yojimbo::Message* msg) {
    using Data = decltype(static_cast<M*>(msg)->data);
    if (!tqVerifyMsg(msg && msg->GetType() == M::TypeId, "msg->GetType() == TypeId")) return static_cast<Data*>(nullptr);
    return &static_cast<M*>(msg)->data;
}

struct MessageBlock {
    u8* data = nullptr;
    u32 size = 0;
};
// The block of a message of M's type; empty for another type (reported).
template <class M>
MessageBlock GetMessageBlock(yojimbo::Message* msg) {
    if (!tqVerifyMsg(msg && msg->GetType() == M::TypeId, "msg->GetType() == TypeId")) return {};
    auto* block = static_cast<M*>(msg);
    return {block->GetBlockData(), u32(block->GetBlockSize() > 0 ? block->GetBlockSize() : 0)};
}

}  // namespace tavik
