#include "fuzz/item_rom_fuzz_driver.h"

#include "tarvel-api/inventory/item_rom.h"

namespace tavik::fuzz {

bool RunItemRomInput(const u8* data, size_t size) {
    if (size > 0xFFFFFFFFu) return true;
    ItemData item;
    if (!DecodeItemRom(ArrayView<const u8>(data, u32(size)), item)) return true;
    // Version, type and the fixed fields, then the address after its length
    // (a VarInt of 1, 3, 5 or 9 bytes).
    if (size < 66 || data[0] > 2) return false;
    const size_t addressAt = 31 + (data[31] < 0xFD ? 1 : data[31] == 0xFD ? 3 : data[31] == 0xFE ? 5 : 9);
    if (size < addressAt + 34) return false;
    const u32 type = data[1];
    if (type != item.type || !(type == 2 || type == 3 || type == 4 || type == 5 || type == 7)) return false;
    if (type == 4 && item.extra.size() != kItemRomType4ExtraBytes) return false;
    if (type == 5 && item.extra.size() > kItemRomType5MaxExtraBytes) return false;
    if ((type == 2 || type == 3 || type == 7) && data[0] == 0 && !item.extra.empty()) return false;
    if (type != 4 && item.extra.size() > size - addressAt - 34) return false;
    const bool timed = type == 5 && data[0] == 2 && item.extra.size() > 8;
    if (!timed && (item.timedBegin || item.timedEnd)) return false;
    return item.mintedFor.Bytes()[0] == data[addressAt];
}

}  // namespace tavik::fuzz
