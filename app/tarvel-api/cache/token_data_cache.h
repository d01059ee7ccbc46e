#pragma once
// The tokens' ROM texts (their fixed data) and RAM texts (their changing
// data), in memory for the whole run and in "nftdb/" and "nftramdb/" of the
// cache root, one file per token named by its decimal id. It fills from
// disk once at load, from the web API's "nft_data" batches (memory only),
// and from one chain request per token still missing.
//
// Threads: the inventory jobs and the account call in at once. Both maps and
// the file writes are under the cache's Futex; network requests run outside
// it. Texts go out as copies taken under the lock, since a RAM text may be
// replaced at any time.
#include <map>

#include "tarvel-api/cache/nft_id.h"
#include "tavik/core/thread/futex.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class RpcNodeClient;

inline constexpr char kNftDataCall[] = "nft_data";
// Ids per "nft_data" request.
inline constexpr u32 kNftDataBatch = 100;
inline constexpr long kNftDataTimeoutMs = 10000;
inline constexpr u64 kNftDataReplyCapacity = 16384;
// A batch's ROM texts; a node's reply is capped as an RPC reply.
inline constexpr u64 kNftDataReplyMaxBytes = 8ull << 20;
// A RAM entry older than this counts as missing.
inline constexpr s64 kRamMaxAgeSeconds = 2147483647;

// One owned token of the inventory: its id and ROM text, empty while unknown.
struct NftRom {
    NftId id;
    rde::string rom;
};

class TokenDataCache2 {
public:
    struct RamEntry {
        s64 time = 0;  // seconds since 1970
        rde::string text;
    };

    TokenDataCache2() = default;
    TokenDataCache2(const TokenDataCache2&) = delete;
    TokenDataCache2& operator=(const TokenDataCache2&) = delete;

    // Resolves the cache root, makes both folders and reads their files;
    // RAM entries take their file's status change time.
    void Load();

    // The ROM text of the decimal id: cached, or asked of a chain node
    // through client and then kept in memory and on disk. False with the
    // client's code in *error when the request failed.
    bool GetRom(RpcNodeClient& client, const char* id, rde::string& rom, s32* error);
    // Fills the empty ROM texts of roms that the cache holds; the count of
    // those still empty.
    u32 FindCachedRoms(rde::vector<NftRom>& roms);
    // Asks "nft_data" for every empty ROM text, kNftDataBatch ids a post,
    // then fills what arrived; the count still empty.
    u32 RequestNftData(rde::vector<NftRom>& roms);
    // One signed post of body; the count of texts stored, or -1.
    s32 PostNftDataBatch(const char* body, u32 length);
    // The RAM text of the id; "" (and an entry of now) when there is none.
    rde::string GetRam(const char* id);
    // Keeps the text in memory, stamped now; SaveRam writes its file.
    void SetRam(const char* id, const rde::string& text);
    // Writes the id's RAM text as it is now to its file, off the game's
    // thread; false when there is none or the write failed.
    bool SaveRam(const char* id);

    const rde::string& Root() const { return m_root; }
    u32 RomCount();
    // The RAM entry of the id, for checks; false when there is none.
    bool FindRamEntry(const char* id, RamEntry& entry);

private:
    // Under the lock.
    void StoreRam(const char* id, s64 time, const rde::string& text);

    Futex m_lock;
    Futex m_saveLock;  // serialises SaveRam
    std::map<rde::string, rde::string> m_roms;
    std::map<rde::string, RamEntry> m_rams;
    rde::string m_root;
};

// The library's one instance.
TokenDataCache2& GetTokenDataCache();

}  // namespace tavik
