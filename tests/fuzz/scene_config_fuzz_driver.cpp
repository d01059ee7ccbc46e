/*
 * Reads a GameSceneConfig from the input words, writes it back and demands the same bits, then
 * reads that copy and compares selected fields with the first result. A rejected image passes at
 * once.
 */
#include "fuzz/scene_config_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "config/game_scene_config.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::fuzz {

bool RunSceneConfigInput(const u8* data, size_t size) {
    // Exactly the words the input fills, so a read past them is caught.
    std::vector<u64> words((size + 7) / 8);
    if (size) memcpy(words.data(), data, size);
    const bind::TypeBinding& type = bind::TypeOf<GameSceneConfig>();

    GameSceneConfig config;
    BitStream<0> in(words.data(), static_cast<u32>(words.size()));
    DeserializeObjectFramed(in, &config, type);
    if (in.error) return true;
    const u64 used = in.BitPosition();
    // Checked before the loop below, which uses this count to index the clients array.
    if (config.numClients > GameSceneConfig::kMaxClients) return false;
    for (u32 c = 0; c < config.numClients; ++c)
        if (config.clients[c].numPlayers > GameClientConfig::kMaxPlayers) return false;

    // Every format of these records is raw: the writer gives the input's bits back.
    std::vector<u64> again(words.size() + 1);
    BitStream<1> out(again.data(), static_cast<u32>(again.size()));
    SerializeObjectFramed(out, &config, type);
    if (out.error || out.BitPosition() != used) return false;
    for (u64 bit = 0; bit < used; bit += 64) {
        // The last word is compared only up to the bits used: with 100 bits, the first pass takes
        // 64 and the second masks the lower 36.
        const u32 n = used - bit >= 64 ? 64 : static_cast<u32>(used - bit);
        if ((words[bit / 64] & BitMask(n)) != (again[bit / 64] & BitMask(n))) return false;
    }

    GameSceneConfig back;
    BitStream<0> reread(again.data(), static_cast<u32>(again.size()));
    DeserializeObjectFramed(reread, &back, type);
    // Only the first numClients entries are compared; the slots after them are not part of the
    // check.
    return !reread.error && back.numClients == config.numClients && back.scene == config.scene &&
           back.cars == config.cars && back.raceRules.forcedVehicle == config.raceRules.forcedVehicle &&
           memcmp(back.clients, config.clients, sizeof(GameClientConfig) * config.numClients) == 0;
}

}  // namespace tavik::fuzz
