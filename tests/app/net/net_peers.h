/*
 * Plays one end of a game connection by hand, so that a test can watch and steer the real client
 * or server at the other end. Each scripted end wraps a bare transport made in the caller's Scope
 * and does network work when Pump is called with the test's time: it receives packets, copies each
 * message into received, and sends what is queued. What Send queues between pumps therefore leaves
 * with the next Pump. The free functions supply what both ends share: a loopback config, a clock
 * step, and the copy that outlives the kit's message.
 */
#pragma once
// Scripted far ends for the game client and server on 127.0.0.1: a bare
// transport server or client that records every message it receives, answers
// time requests when asked to, and sends what a test hands it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "net/net_blocks.h"
#include "net/net_config.h"
#include "net/net_messages.h"
#include "net/net_transport.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik::test {

// Only the bind address is changed. The rest, the private key included, keeps its default, so two
// ends built from this config can accept each other.
inline NetConfig LoopbackNetConfig() {
    NetConfig config;
    std::snprintf(config.bindAddress, sizeof config.bindAddress, "127.0.0.1");
    return config;
}

// A fixed-step clock moved on by dt, every step owed run at once.
inline u32 StepClock(FixedTimeStepper& clock, double dt) {
    return clock.Update(
        dt,
        [](double, double owed, u32 limit, double step, s32) -> u32 {
            // The cast drops the part of a step not yet due: 0.02 s owed at 1/60 s a step is 1.2,
            // so one step runs. The result is capped at the limit the clock passes in.
            const u32 steps = u32(owed / step);
            return steps < limit ? steps : limit;
        },
        false, -1);
}

// One received message, copied out of the kit.
struct NetReceived {
    // Stays -1 until CopyNetMessage sets it. Of the fields below, just those belonging to the type
    // are filled, and the others keep their defaults.
    int type = -1;
    int channel = 0;
    TimeRequestData time;
    GameClientConfig config;
    u32 progress = 0;
    SnapshotData snapshot;
    std::vector<u8> block;

    // The (frame, local player) of every entry of a user-input block.
    std::vector<std::pair<u32, u32>> Entries() const {
        std::vector<std::pair<u32, u32>> out;
        WalkUserInputBlock(block.data(), u32(block.size()),
                           [&](const UserInputEntry& e) { out.push_back({e.frame, e.player}); });
        return out;
    }
};

// Everything a test may look at later has to be copied here, because both Pump methods release the
// message right after this call.
inline NetReceived CopyNetMessage(yojimbo::Message& m, int channel) {
    NetReceived r;
    r.type = NetMessage::GetType(m);
    r.channel = channel;
    MessageBlock block;
    switch (r.type) {
        case NetMessage::TimeRequest: r.time = *GetMessageData<ImplTimeRequestMessage>(&m); break;
        case NetMessage::ClientConnected: r.config = *GetMessageData<ImplClientConnectedMessage>(&m); break;
        case NetMessage::LoadingProgress: r.progress = GetMessageData<ImplLoadingProgressMessage>(&m)->progress; break;
        case NetMessage::SceneConfig: block = GetMessageBlock<ImplSceneConfigMessage>(&m); break;
        // The one type handled here that carries both fixed data and a block.
        case NetMessage::FullGameSnapshot:
            r.snapshot = *GetMessageData<ImplFullGameSnapshotMessage>(&m);
            block = GetMessageBlock<ImplFullGameSnapshotMessage>(&m);
            break;
        case NetMessage::UserInput: block = GetMessageBlock<ImplUserInputMessage>(&m); break;
        default: break;
    }
    if (block.data) r.block.assign(block.data, block.data + block.size);
    return r;
}

// Rounding instead of truncating makes 100.01 s exactly 100010000 even if the product lands a hair
// below it. The time must not be negative, as the cast to unsigned would wrap.
inline u64 NetMicroseconds(double seconds) { return u64(std::llround(seconds * 1000000.0)); }

// Fills a freshly allocated message before it is sent.
using NetFill = std::function<void(yojimbo::Message&)>;

// The far end of a game client.
class ScriptedServer {
public:
    ScriptedServer(Scope& scope, const NetConfig& config, double time)
        : m_net(NetServer::New(scope, config, 0, time)) {
        m_net->Start();
    }
    yojimbo::Server& Kit() { return m_net->Kit(); }
    yojimbo::Address Address() { return Kit().GetAddress(); }

    // Serves slot 0 alone. An answer to a time request is queued while the channels are drained
    // and leaves with SendPackets at the end of the same call, so the reply carries the time of
    // the pump that read the request.
    void Pump(double time) {
        Kit().AdvanceTime(time);
        Kit().ReceivePackets();
        for (int channel = 0; channel < 2; ++channel) {
            while (yojimbo::Message* m = Kit().ReceiveMessage(0, channel)) {
                received.push_back(CopyNetMessage(*m, channel));
                Kit().ReleaseMessage(0, m);
                // The reference stays valid through the answer below because Send adds nothing to
                // received.
                const NetReceived& r = received.back();
                if (r.type == NetMessage::TimeRequest && answerTime)
                    Send(NetMessage::TimeRequest, 0, 0, [&](yojimbo::Message& a) {
                        TimeRequestData& d = *GetMessageData<ImplTimeRequestMessage>(&a);
                        // The answer holds the server's time, the client's time echoed back, and
                        // the server's time less the request's second value. At 100.05 s, a
                        // request of 100000000 and 100020000 is answered with 100050000, 100000000
                        // and 30000.
                        d.values[0] = NetMicroseconds(time);
                        d.values[1] = r.time.values[0];
                        d.values[2] = d.values[0] - r.time.values[1];
                    });
            }
        }
        Kit().SendPackets();
    }
    bool Send(int type, int channel, u32 blockSize, const NetFill& fill) {
        NetMessageHandle handle;
        if (!m_net->AllocateMessage(0, handle, type, blockSize)) return false;
        yojimbo::Message* m = handle.Get();
        // Clearing the handle does not end the message, which is still used through m. From here
        // on it must either go to SendMessage or be given back with ReleaseMessage.
        handle = nullptr;
        if (fill) fill(*m);
        // A full channel gives false, as a failed allocation does. fill has already run by then,
        // so its side effects happen even for a message that is not sent.
        if (!Kit().CanSendMessage(0, channel)) {
            Kit().ReleaseMessage(0, m);
            return false;
        }
        Kit().SendMessage(0, channel, m);
        return true;
    }
    // A block message of type with bytes copied into its block.
    bool SendBlock(int type, int channel, const void* bytes, u32 size, const NetFill& fill = {}) {
        return Send(type, channel, size, [&](yojimbo::Message& m) {
            // The cast is unchecked, so type must be one of the block messages. fill runs after
            // the copy and can set the message's fields or alter the copied bytes.
            std::memcpy(static_cast<yojimbo::BlockMessage&>(m).GetBlockData(), bytes, size);
            if (fill) fill(m);
        });
    }
    int Count(int type) const {
        int n = 0;
        for (const NetReceived& r : received) n += r.type == type;
        return n;
    }
    // The pointer leads into received, so the next Pump that records a message can leave it
    // dangling. It is null when no message of the type has come.
    const NetReceived* Last(int type) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }

    std::vector<NetReceived> received;
    bool answerTime = true;

private:
    NetServer* m_net;
};

// The far end of a game server: a bare transport client.
class ScriptedClient {
public:
    ScriptedClient(Scope& scope, const NetConfig& config, double time) : m_net(NetClient::New(scope, config, time)) {}
    yojimbo::Client& Kit() { return m_net->Kit(); }
    u64 Id() const { return m_net->GetClientId(); }
    void Connect(const yojimbo::Address& address) { m_net->Connect(address); }

    // Unlike the scripted server, this end answers nothing by itself; a test sends each message
    // explicitly.
    void Pump(double time) {
        Kit().AdvanceTime(time);
        Kit().ReceivePackets();
        for (int channel = 0; channel < 2; ++channel)
            while (yojimbo::Message* m = Kit().ReceiveMessage(channel)) {
                received.push_back(CopyNetMessage(*m, channel));
                Kit().ReleaseMessage(m);
            }
        Kit().SendPackets();
    }
    bool Send(int type, int channel, u32 blockSize, const NetFill& fill) {
        NetMessageHandle handle;
        if (!m_net->AllocateMessage(handle, type, blockSize)) return false;
        yojimbo::Message* m = handle.Get();
        handle = nullptr;
        if (fill) fill(*m);
        if (!Kit().CanSendMessage(channel)) {
            Kit().ReleaseMessage(m);
            return false;
        }
        Kit().SendMessage(channel, m);
        return true;
    }
    bool TimeRequest(double time) {
        return Send(NetMessage::TimeRequest, 0, 0, [&](yojimbo::Message& m) {
            GetMessageData<ImplTimeRequestMessage>(&m)->values[0] = NetMicroseconds(time);
        });
    }
    bool Announce(GameClientConfig config) {
        // Whatever ID the caller put in config is replaced by the transport's own, so the
        // announcement matches the connection it arrives on.
        config.clientId = Id();
        return Send(NetMessage::ClientConnected, 1, 0,
                    [&](yojimbo::Message& m) { *GetMessageData<ImplClientConnectedMessage>(&m) = config; });
    }
    bool Progress(u32 byte) {
        return Send(NetMessage::LoadingProgress, 1, 0,
                    [&](yojimbo::Message& m) { GetMessageData<ImplLoadingProgressMessage>(&m)->progress = byte; });
    }
    // A user-input block of entries whose records are record.
    bool Inputs(const std::vector<UserInputEntry>& entries) {
        // The block is allocated with the message, so its size must be known before anything is
        // written. A size of 0 means there is no block, and the fill then writes nothing.
        const u32 size = MeasureUserInputBlock(entries.data(), u32(entries.size()));
        return Send(NetMessage::UserInput, 0, size, [&](yojimbo::Message& m) {
            if (size)
                WriteUserInputBlock(entries.data(), u32(entries.size()), static_cast<yojimbo::BlockMessage&>(m).GetBlockData(),
                                size);
        });
    }
    int Count(int type) const {
        int n = 0;
        for (const NetReceived& r : received) n += r.type == type;
        return n;
    }

    std::vector<NetReceived> received;

private:
    NetClient* m_net;
};

}  // namespace tavik::test
