#pragma once
// A small reflected table for the table stream tests and its fuzz driver
// (no test framework here): rows count themselves, so a row built twice,
// never built or never destroyed shows as a wrong live count.
#include <vector>

#include "gameplay/table_replication.h"
#include "support/replication_records.h"

namespace tavik::test {

struct StreamRow {
    static inline int s_live = 0;
    StreamRow() { ++s_live; }
    explicit StreamRow(u16 v) : value(v) { ++s_live; }
    StreamRow(const StreamRow& o) : value(o.value), flag(o.flag) { ++s_live; }
    StreamRow& operator=(const StreamRow&) = default;
    ~StreamRow() { --s_live; }
    u16 value = 0;
    bool flag = false;
};

}  // namespace tavik::test

tqREFLECT(tavik::test::StreamRow, "struct tavik::test::StreamRow", tqFIELD(value, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(flag, ::tavik::bind::DataFormatRaw(1)));

namespace tavik::test {

struct tag_StreamRowId;
using StreamRowId = PrimitiveWrap<unsigned short, tag_StreamRowId, 1>;

class StreamSystem : public Table<StreamRow, StreamRowId, StreamSystem> {
public:
    StreamSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
};
using StreamCallbacks = TableReplicationCallbacks<StreamRow, StreamRowId, StreamSystem>;

// Bits of one framed row.
constexpr u64 kStreamRowBits = 64 + 16 + 1 + 64;

inline u32 TableImageWords(u32 capacity, u32 rows) {
    return static_cast<u32>((u64{capacity} + u64{rows} * (kStreamRowBits + 16) + 4 * 64) / 64 + 2);
}

// The table's image, its words cut to what was written.
inline Image WriteTableImage(const StreamSystem& t) {
    Image image;
    image.words.assign(TableImageWords(t.Capacity(), t.Count()), 0);
    BitStream<1> s(image.words.data(), static_cast<u32>(image.words.size()));
    StreamCallbacks::Serialize(s, &t);
    image.bits = s.BitPosition();
    image.error = s.error;
    image.words.resize((image.bits + 63) / 64);
    return image;
}

inline BitStream<0> ReadImage(const Image& image) {
    return BitStream<0>(image.words.data(), static_cast<u32>(image.words.size()));
}

// The slots in ascending order.
inline std::vector<u32> EnabledSlots(const StreamSystem& t) {
    std::vector<u32> slots;
    for (auto it = t.begin(); it != t.end(); ++it) slots.push_back(it.Index());
    return slots;
}

// Rows built exactly while their slots are enabled, and the count agrees.
inline bool TableIsWhole(const StreamSystem& t, int liveOutside = 0) {
    return EnabledSlots(t).size() == t.Count() && StreamRow::s_live - liveOutside == static_cast<int>(t.Count());
}

}  // namespace tavik::test
