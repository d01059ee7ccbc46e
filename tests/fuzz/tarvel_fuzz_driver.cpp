#include "fuzz/tarvel_fuzz_driver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "online/leaderboards.h"
#include "support/tarvel_standin_control.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/platform/tarvel.h"

extern "C" const tavik::TarvelApiFunctions* TarvelApi_LoadFunctions(tavik::u32* version);
extern "C" tavik::TarvelStandinControl* TarvelStandin_Control();

namespace tavik::fuzz {
namespace {

// Reads the input front to back. Past the end it gives zeros instead of failing, so a short input
// still makes complete records.
class TfReader {
public:
    TfReader(const u8* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    u8 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    u64 Bytes(int n) {
        u64 v = 0;
        // The lowest byte comes first: 0x34 then 0x12 gives 0x1234.
        for (int i = 0; i < n; ++i) v |= u64(Byte()) << (8 * i);
        return v;
    }
    // Kept in texts so the records' pointers stay valid; null for 0xFF.
    const char* Text(std::vector<std::unique_ptr<std::string>>& texts, u8 length) {
        if (length == 0xFF) return nullptr;
        auto text = std::make_unique<std::string>();
        // Stops early when the input runs out, so the text may be shorter than its length byte
        // says.
        for (u8 i = 0; i < length && !Done(); ++i) text->push_back(char(Byte()));
        // Each string has its own heap object, so growth of the vector does not move the
        // characters that earlier records point at.
        texts.push_back(std::move(text));
        return texts.back()->c_str();
    }
    const char* Text(std::vector<std::unique_ptr<std::string>>& texts) { return Text(texts, Byte()); }

private:
    const u8* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Turns a byte into an error or a record count. Negative bytes become -1 when odd and -2 when
// even, others the value modulo 16: 0xFF gives -1, 0xFE gives -2 and 0x25 gives 5.
s32 TfAnswer(u8 byte) {
    const s32 v = s8(byte);
    return v < 0 ? (v % 2 ? -1 : -2) : v % 16;
}

}  // namespace

bool RunTarvelInput(const u8* data, size_t size) {
    TfReader in(data, size);
    const s32 itemsAnswer = TfAnswer(in.Byte());
    const s32 definitionsAnswer = TfAnswer(in.Byte());
    const s32 ramAnswer = TfAnswer(in.Byte());
    // Kept as the raw signed byte, since negative counts are passed on to the callback and -128
    // selects a null list.
    const s32 rowCount = s8(in.Byte());

    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<TarvelApiItem> items;
    std::vector<TarvelItemDefinition> definitions;
    std::vector<TarvelApiTextPair> rams;
    std::vector<std::vector<s32>> scores;
    std::vector<TarvelLeaderboardEntry> rows;
    // A negative answer makes no records here, so the bytes that follow go to the next kind.
    for (s32 i = 0; i < itemsAnswer && !in.Done(); ++i) {
        TarvelApiItem item{};
        item.id = in.Text(texts);
        item.payload = in.Text(texts);
        item.counter = in.Bytes(8);
        item.itemId = in.Bytes(8);
        item.seed = in.Bytes(8);
        item.season = s32(in.Bytes(4));
        item.type = s32(in.Bytes(4));
        items.push_back(item);
    }
    for (s32 i = 0; i < definitionsAnswer && !in.Done(); ++i) {
        TarvelItemDefinition definition{};
        definition.id = in.Bytes(8);
        definition.metadata = in.Text(texts);
        definitions.push_back(definition);
    }
    for (s32 i = 0; i < ramAnswer && !in.Done(); ++i) {
        TarvelApiTextPair ram{};
        const u8 length = in.Byte();
        if (length == 0xFE) {
            const u8 n = in.Byte();
            // Reuses the id of an item already read, so that pairs can match items often; random
            // text rarely would. The empty test also avoids a modulo by zero.
            ram.first = items.empty() ? nullptr : items[n % items.size()].id;
        } else {
            ram.first = in.Text(texts, length);
        }
        ram.second = in.Text(texts);
        rams.push_back(ram);
    }
    const s32 wantedRows = rowCount < 0 ? 0 : rowCount;
    // The rows point into these score lists, so the outer vector is given its full size before the
    // first row is made.
    scores.reserve(size_t(wantedRows));
    for (s32 i = 0; i < wantedRows && !in.Done(); ++i) {
        TarvelLeaderboardEntry row{};
        row.nickname = in.Text(texts);
        row.address = in.Text(texts);
        const u8 n = in.Byte();
        scores.emplace_back();
        for (u8 k = 0; k < n % 8 && !in.Done(); ++k) scores.back().push_back(s32(in.Bytes(4)));
        row.scoreCount = s32(scores.back().size());
        // Bit 7 nulls the pointer but leaves the count: 0x83 can give a row that claims three
        // scores and has no list.
        row.scores = n & 0x80 ? nullptr : scores.back().data();
        row.rank = s32(in.Bytes(4));
        rows.push_back(row);
    }

    const TarvelApiFunctions* saved = g_tarvelApi;
    g_tarvelApi = TarvelApi_LoadFunctions(nullptr);
    TarvelStandinControl& control = *TarvelStandin_Control();
    // Reset first, so that no answer from an earlier input carries over.
    control = TarvelStandinControl{};
    // Only errors go through as the answer; a non-negative value becomes 0 and the record count is
    // set separately.
    control.itemsAnswer = itemsAnswer < 0 ? itemsAnswer : 0;
    control.items = items.data();
    control.numItems = s32(items.size());
    control.definitionsAnswer = definitionsAnswer < 0 ? definitionsAnswer : 0;
    control.definitions = definitions.data();
    control.numDefinitions = s32(definitions.size());
    control.ramAnswer = ramAnswer < 0 ? ramAnswer : 0;
    control.ram = rams.data();
    control.numRam = s32(rams.size());

    bool ok = true;
    {
        Tarvel tarvel;
        tarvel.m_client = g_tarvelApi->Initialize_Steam(0, kSteamApplicationId, 4, "fuzz");
        bool giveUp = false;
        const bool downloaded = tarvel.GetAllItems(true, &giveUp);
        const bool failed = itemsAnswer < 0 || definitionsAnswer < 0 || ramAnswer < 0;
        // The download must succeed exactly when none of the three answers is an error.
        if (downloaded == failed) ok = false;
        if (downloaded) {
            if (tarvel.GetItems().Size() != items.size()) ok = false;
            for (const Tarvel::InventoryItem& item : tarvel.GetItems()) {
                if (item.ram.size() > 1024) ok = false;  // no text of ours is that long
            }
            for (const TarvelItemDefinition& d : definitions)
                if (!tarvel.GetItemDefinition(d.id)) ok = false;
        }

        // The completion of a HUD request with these rows.
        alignas(16) static u8 block[64 * 1024];
        StackAlloc alloc(block, sizeof block);
        {
            Scope scope(alloc, "fuzz");
            LeaderboardsDownload download(scope);
            download.FindLeaderboard("ring", 0);
            if (!download.RequestScores(16)) ok = false;
            // A negative count is passed unchanged, but a positive one becomes the rows actually
            // read, which may be fewer if the input ended.
            const s32 count = rowCount < 0 ? rowCount : s32(rows.size());
            // An empty answer still has its (empty) list; null means failed.
            static const TarvelLeaderboardEntry kNoRows{};
            const TarvelLeaderboardEntry* list = rows.empty() ? &kNoRows : rows.data();
            // Calls the completion directly, in place of a reply from the service.
            LeaderboardsDownload::OnLeaderboardInfo(download.board, rowCount == -128 ? nullptr : list, count,
                                                    download.jobInfo);
            // The request was for 16 rows, so 20 rows give 16 entries, while a count of -5 gives
            // none.
            const u32 expected = count <= 0 ? 0 : (count > 16 ? 16 : u32(count));
            if (rowCount == -128) {
                // A null list must leave the state as it was after the board was found.
                if (download.state != LeaderboardsDownload::Found) ok = false;
            } else if (download.numEntries != expected || download.state != LeaderboardsDownload::Downloaded) {
                ok = false;
            }
            for (u32 i = 0; i < download.numEntries && ok; ++i) {
                const TarvelLeaderboardEntry& from = rows[i];
                // A row with no score list, or a count of 0, must come out with score 0.
                const s32 score = from.scores && from.scoreCount > 0 ? from.scores[0] : 0;
                if (download.entries[i].score != score || download.entries[i].rank != from.rank) ok = false;
                if (strcmp(download.entries[i].nickname.c_str(), from.nickname ? from.nickname : "") != 0) ok = false;
            }
        }
    }
    g_tarvelApi = saved;
    return ok;
}

}  // namespace tavik::fuzz
