/*
 * Turns one string of bytes into a single call of a network reader, with message, memory and
 * configuration made fresh each time. What the readers return is dropped, so a refused read still
 * counts as success, and false comes back only when the factory makes no message. Empty input and
 * input above 128 KiB is passed over.
 */
#include "app/net/net_fuzz_driver.h"

#include <vector>

#include "config/game_scene_config.h"
#include "net/net_blocks.h"
#include "net/net_messages.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::fuzz {

bool RunNetMessagesInput(const u8* data, size_t size) {
    if (size == 0 || size > (1u << 17)) return true;
    // With seven message types this is data[0] % 9: 0 to 6 pick a message, 7 the walker and 8 the
    // scene configuration.
    const u32 pick = data[0] % (NetMessage::COUNT + 2);
    const u8* rest = data + 1;
    const u32 bytes = u32(size - 1);
    if (pick < NetMessage::COUNT) {
        NetMessageFactory factory(yojimbo::GetDefaultAllocator());
        yojimbo::Message* message = factory.CreateMessage(int(pick));
        if (!message) return false;
        yojimbo::ReadStream in(rest, int(bytes));
        message->SerializeInternal(in);
        factory.ReleaseMessage(message);
        return true;
    }
    if (pick == NetMessage::COUNT) {
        u32 sum = 0;
        WalkUserInputBlock(rest, bytes, [&](const UserInputEntry& e) {
            // Every byte the walker hands out lies inside the block.
            for (u32 i = 0; i < e.bytes; ++i) sum += e.record[i];
        });
        // The volatile store keeps the compiler from removing the reads above as unused.
        volatile u32 sink = sum;
        (void)sink;
        return true;
    }
    std::vector<u8> memory(256u << 10);
    StackAlloc alloc(memory.data(), memory.size());
    Scope scope(alloc, "net fuzz");
    GameSceneConfig config;
    ReadSceneConfigBlock(scope, rest, bytes, config);
    return true;
}

}  // namespace tavik::fuzz
