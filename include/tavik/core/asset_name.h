#pragma once
// An asset's identity: the FNV-1a hash of its file name, with the name text
// kept for messages. Equal hashes are the same asset.
#include "tavik/core/assert.h"
#include "tavik/core/bind.h"
#include "tavik/core/hash.h"
#include "tavik/core/types.h"

namespace tavik {

struct AssetName {
    u32 name = kFnv32aOffsetBasis;
    const char* strName = nullptr;

    constexpr AssetName() = default;
    // Constant-evaluable, so fixed asset names are hashed before main.
    constexpr explicit AssetName(const char* text) : name(Fnv32a(text)), strName(text) {}
    AssetName(u32 value, const char* text) : name(value), strName(text) { tqAssert(Fnv32a(strName) == name); }

    friend constexpr bool operator==(AssetName a, AssetName b) { return a.name == b.name; }
};

}  // namespace tavik

// Scripts make names from texts ("const char*": nil gives the empty text's
// hash) and see the hash as `hash`; a table cannot become a name.
tqREFLECT(tavik::AssetName, "struct tavik::AssetName",
          ::tavik::bind::Field(&tavik::AssetName::name, "hash", offsetof(tavik::AssetName, name)),
          tqCONSTRUCTOR(const char*), bind::LuaExposed());
