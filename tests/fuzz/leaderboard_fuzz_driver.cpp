#include "fuzz/leaderboard_fuzz_driver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "menu/hub_best_times.h"
#include "menu/hub_leaderboard.h"
#include "support/rocket_memory_files.h"
#include "support/tarvel_standin_control.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/platform/tarvel.h"
#include "tavik/ui/markup_context.h"

extern "C" const tavik::TarvelApiFunctions* TarvelApi_LoadFunctions(tavik::u32* version);
extern "C" tavik::TarvelStandinControl* TarvelStandin_Control();

namespace tavik {

// The fuzz build has no markup contexts or developer windows: its items
// never ask for a reload and keep no animation or window.
HubInfoItem::HubInfoItem(Scope&, u32 width, u32 height, const char* document)
    : m_rml(document ? document : ""), m_width(width), m_height(height) {}
void HubInfoItem::ReloadDocument() { m_reloadRequested = false; }

namespace hub_pages {
// The tracks come from the input, not from scripts.
ArrayData<rde::string> ReadBestTimesTrackNames(LuaState*, bool) {
    ArrayData<rde::string> names(2, MemoryTag());
    names[0] = "ring";
    names[1] = "event_cup";
    return names;
}
}  // namespace hub_pages

namespace fuzz {
namespace {

class LfReader {
public:
    LfReader(const u8* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    u8 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    u32 Word() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v |= u32(Byte()) << (8 * i);
        return v;
    }
    const char* Text(std::vector<std::unique_ptr<std::string>>& texts) {
        const u8 length = Byte();
        if (length == 0xFF) return nullptr;
        auto text = std::make_unique<std::string>();
        for (u8 i = 0; i < length && !Done(); ++i) text->push_back(char(Byte()));
        texts.push_back(std::move(text));
        return texts.back()->c_str();
    }

private:
    const u8* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class LfSystem final : public Rocket::Core::SystemInterface {
public:
    float GetElapsedTime() override { return 0; }
};
class LfRender final : public Rocket::Core::RenderInterface {
public:
    void RenderGeometry(Rocket::Core::Vertex*, int, int*, int, Rocket::Core::TextureHandle,
                        const Rocket::Core::Vector2f&) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
};

class LfCompetition final : public ExpoCompetition {
public:
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    bool GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& out, const char*, s32 maxRows) override {
        out.clear();
        for (const ExpoLeaderboardEntry& e : results)
            if (s32(out.size()) < maxRows) out.push_back(e);
        return true;
    }
    ExpoCompetitionConfig m_config;
    rde::vector<ExpoLeaderboardEntry> results;
};

std::string LfDocument(const char* prefix, int columns) {
    std::string rml = "<rml><body><div id=\"title\"></div>";
    for (int j = 1; j <= columns; ++j) {
        const std::string c = prefix + std::to_string(j);
        rml += "<div id=\"" + c + "_heading\"></div><div id=\"" + c + "_row1\" style=\"top: 10px;\">";
        for (const char* part : {"rank", "player", "separator", "time"})
            rml += std::string("<span class=\"") + part + "\" id=\"" + c + "_" + part + "1\"></span>";
        rml += "</div>";
    }
    return rml + "</body></rml>";
}

// Elements of the document: an id that the page did not make is a name
// that became markup.
bool LfOnlyOurElements(Rocket::Core::Element* e, const char* prefix, s32 rows) {
    const std::string id = e->GetId();
    if (!id.empty() && id != "title" && id.rfind(prefix, 0) != 0) return false;
    const std::string tag = e->GetTagName();
    if (tag != "body" && tag != "div" && tag != "span" && tag != "#text" && !tag.empty()) return false;
    const size_t row = id.find("_row");
    if (row != std::string::npos && std::atoi(id.c_str() + row + 4) > rows) return false;
    for (int i = 0; i < e->GetNumChildren(false); ++i)
        if (!LfOnlyOurElements(e->GetChild(i), prefix, rows)) return false;
    return true;
}

// Every time cell holds a race time, the no-time text or nothing.
bool LfTimesAreTimes(Rocket::Core::ElementDocument* doc, const char* prefix, s32 rows) {
    for (s32 k = 1; k <= rows; ++k) {
        char id[32];
        snprintf(id, sizeof(id), "%s1_time%d", prefix, k);
        Rocket::Core::Element* e = doc->GetElementById(id);
        if (!e) continue;
        const std::string text = e->GetInnerRML();
        if (text.empty() || text == "-'--:--") continue;
        int m = 0, s = 0, h = 0;
        char tail = 0;
        if (sscanf(text.c_str(), "%d'%d:%d%c", &m, &s, &h, &tail) != 3 || m < 0 || s > 59 || h > 99) return false;
    }
    return true;
}

}  // namespace

bool LeaderboardExpectedAssertion(const char* expression) { return strcmp(expression, "season < numSeasons") == 0; }

bool RunLeaderboardInput(const u8* data, size_t size) {
    LfReader in(data, size);
    const u8 flags = in.Byte();
    const bool competition = flags & 1;
    const bool failed = flags & 2;
    const s32 season = ((flags >> 2) & 7) == 7 ? -1 : s32((flags >> 2) & 7);
    const s32 maxRows = 2 + in.Byte() % 16;
    const s32 spacing = 1 + in.Byte() % 64;
    const s32 count = s8(in.Byte());

    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<std::vector<s32>> scores;
    std::vector<TarvelLeaderboardEntry> rows;
    LfCompetition expo;
    scores.reserve(size_t(count > 0 ? count : 0));
    for (s32 i = 0; i < count && !in.Done(); ++i) {
        const char* name = in.Text(texts);
        const u32 value = in.Word();
        const s32 rank = s32(in.Word());
        if (competition) {
            float time;
            std::memcpy(&time, &value, sizeof time);
            expo.results.push_back({rde::string(name ? name : ""), time});
            continue;
        }
        scores.push_back({s32(value)});
        rows.push_back({name, nullptr, nullptr, scores.back().data(), 1, rank, nullptr, 0, 0});
    }

    test::RocketMemoryFiles files;
    files.files["besttimes.rml"] = LfDocument("track", 4);
    files.files["leaderboard.rml"] = LfDocument("column", 1);
    LfSystem system;
    LfRender render;
    Rocket::Core::SetSystemInterface(&system);
    Rocket::Core::SetFileInterface(&files);
    Rocket::Core::SetRenderInterface(&render);
    if (!Rocket::Core::Initialise()) return false;
    Rocket::Core::Context* context = Rocket::Core::CreateContext("fuzz", {800, 500});

    const TarvelApiFunctions* saved = g_tarvelApi;
    g_tarvelApi = TarvelApi_LoadFunctions(nullptr);
    TarvelStandinControl& control = *TarvelStandin_Control();
    control = TarvelStandinControl{};
    control.boardRequestsFail = failed ? 1 : 0;
    static const TarvelLeaderboardEntry kNoRows{};
    control.entries = rows.empty() ? &kNoRows : rows.data();
    control.numEntries = count < 0 ? count : s32(rows.size());

    bool ok = context != nullptr;
    {
        Tarvel tarvel;
        tarvel.m_client = g_tarvelApi->Initialize_Steam(0, kSteamApplicationId, 4, "fuzz");
        alignas(16) static u8 block[256 * 1024];
        StackAlloc alloc(block, sizeof block);
        Scope scope(alloc, "fuzz");
        ExpoCompetition* client = competition ? &expo : nullptr;
        HubBestTimes* best = scope.New<HubBestTimes>(scope, nullptr, client);
        HubLeaderboard* board = scope.New<HubLeaderboard>(scope, "ring", season, client);
        best->m_maxRows = board->m_maxRows = maxRows;
        best->m_rowSpacing = board->m_rowSpacing = spacing;
        for (u32 i = 0; i < HubBestTimes::kColumns; ++i) {
            best->m_layoutDirty[i] = true;
            best->m_scenes[i] = "scene";
        }
        board->m_layoutDirty = true;
        board->m_scene = "scene";
        for (int frame = 0; frame < 3 && ok; ++frame) {
            best->Update();
            board->Update();
            g_tarvelApi->Poll(tarvel.m_client);
            HubInfoItem bestItem(scope, 800, 500, "besttimes.rml");
            HubInfoItem boardItem(scope, 800, 500, "leaderboard.rml");
            Rocket::Core::ElementDocument* bestDoc = context ? context->LoadDocument("besttimes.rml") : nullptr;
            Rocket::Core::ElementDocument* boardDoc = context ? context->LoadDocument("leaderboard.rml") : nullptr;
            if (!bestDoc || !boardDoc) {
                ok = false;
            } else {
                context->Update();
                bestItem.m_document = ToMarkupDocument(bestDoc);
                boardItem.m_document = ToMarkupDocument(boardDoc);
                best->m_markupCache.Bind(nullptr);
                board->m_markupCache.Bind(nullptr);
                best->m_layoutDirty[0] = best->m_layoutDirty[1] = true;
                board->m_layoutDirty = true;
                best->RenderMarkup(bestItem);
                board->RenderMarkup(boardItem);
                ok = LfOnlyOurElements(bestDoc, "track", maxRows) && LfOnlyOurElements(boardDoc, "column", maxRows) &&
                     LfTimesAreTimes(bestDoc, "track", maxRows) && LfTimesAreTimes(boardDoc, "column", maxRows);
                bestItem.m_document = nullptr;
                boardItem.m_document = nullptr;
            }
            for (Rocket::Core::ElementDocument* doc : {bestDoc, boardDoc}) {
                if (!doc) continue;
                context->UnloadDocument(doc);
                doc->RemoveReference();
            }
            if (context) context->Update();
        }
        scope.Unwind();
        g_tarvelApi->Poll(tarvel.m_client);  // replies to the pages gone find no owner
    }
    g_tarvelApi = saved;
    if (context) context->RemoveReference();
    Rocket::Core::Shutdown();
    return ok;
}

}  // namespace fuzz
}  // namespace tavik
