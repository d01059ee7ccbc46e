// The results view's markup pass: the shown document's texts from the
// frame's records, and the texture drawn again only when one changed.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/markup_view.h"
#include "hud/results_menu.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

namespace {

// Room for one formatted text with its terminator, so Text keeps at most 255 characters of a
// longer one.
constexpr u32 kResultsTextBytes = 256;

// Minutes, seconds and hundredths of a time (negative counts as 0); false
// for a time that is not finite or has more minutes than an int holds.
struct ResultsClock {
    // For 83.456 s the three fields hold 1, 23 and 45. Seconds stay within 0 to 59 and hundredths
    // within 0 to 99, which the two-digit formats rely on.
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};
bool SplitResultsTime(double t, ResultsClock& out) {
    // This test has to come first: a NaN would pass through std::max and the minutes check below,
    // and converting it to int is undefined.
    if (!std::isfinite(t)) return false;
    t = std::max(t, 0.0);
    // The float factor lies slightly above 1/60, so a time just under a full minute can already
    // count as that minute: 59.999999 gives 1, not 0.
    const double minutes = std::trunc(t * double(0.016666668f));
    // Tested while still a double, because converting a value beyond the int range is undefined.
    if (minutes > double(INT_MAX)) return false;
    // The clamp belongs to the factor above: with 59.999999 and one minute the remainder is
    // slightly negative, and it becomes 0 seconds instead of a negative number.
    const double s = std::max(t - 60.0 * minutes, 0.0);
    out.minutes = int(minutes);
    out.seconds = int(s);
    // Hundredths are cut off, not rounded: 23.456 leaves 0.456 and gives 45.
    out.hundredths = int((s - double(out.seconds)) * 100.0);
    return true;
}

const char* OrdinalSuffix(s32 n) {
    switch ((n < 0 ? -n : n) % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

// Kept apart from ResultsLayouts::KindOf, because team play cuts across the kinds: TeamRace uses
// the race document and TeamSectorsCaptured the capture document.
bool IsTeamMode(s32 rules) {
    return rules == s32(GameRules::TeamRace) || rules == s32(GameRules::TeamSectorsCaptured);
}

// Writes the texts of one document through the view's cache.
class ResultsWriter {
public:
    // Dereferences in.record, so a writer may be made only after RenderUi has ruled out null. It
    // keeps references to the cache, the input and the record, and so must not outlive the call
    // that made it.
    ResultsWriter(MarkupCache& cache, const ResultsMenuUiInput& in) : m_cache(cache), m_in(in), m_record(*in.record) {
        // vehicleId counts from 1 here: id 3 means row 2, and id 0 gives -1, which leaves both
        // pointers null so that the statistics read as missing.
        const s32 own = s32(m_record.vehicleId) - 1;
        if (own >= 0 && u32(own) < in.checkpoints.Size()) m_own = &in.checkpoints[u32(own)];
        // Checked against its own length, since nothing here makes the sector rows as many as the
        // checkpoint rows. One of the two pointers can therefore be null while the other is set.
        if (own >= 0 && u32(own) < in.sectors.Size()) m_ownSectors = &in.sectors[u32(own)];
        // Stored even when it lies beyond the arrays, so an index of 0 or more does not mean that
        // m_own is set. Test the pointer before reading through it.
        m_ownIndex = own;
    }

    // Formats into a stack buffer and hands the result to the cache, whose m_dirty flag later
    // decides in RenderUi whether to lay out and draw. In the format attribute the hidden object
    // pointer counts as argument 1, which makes the format argument 3.
    void Text(const char* id, const char* format, ...) tqPRINTF_LIKE(3, 4) {
        char text[kResultsTextBytes];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_cache.SetText(id, text);
    }
    // Searches the document that RenderUi bound to the cache before the writer was made. A missing
    // id trips the assertion, yet the null is still returned, so Focus and Visible test it again.
    MarkupElement* Element(const char* id, const char* assertion = "element") {
        MarkupElement* e = MarkupDocument::GetElementById(m_cache.m_document, id);
        tqAssertMsg(e, assertion);
        return e;
    }
    void Focus(const char* id, bool on) {
        if (MarkupElement* e = Element(id)) m_cache.SetFocus(e, on);
    }
    void Visible(const char* id, bool on, const char* assertion = "element") {
        if (MarkupElement* e = Element(id, assertion)) m_cache.SetElementVisible(e, on);
    }

    // Returns an empty string, never null, for a missing table or a row out of range, because the
    // result goes straight into a %s conversion.
    const char* PlayerName(s32 row) const {
        const PlayerVisual* players = m_in.players;
        if (!players || row < 0 || u32(row) >= players->names.Size()) return "";
        return players->names[u32(row)].name.c_str();
    }
    // A vehicle without a row counts as team 0, which is the same answer as for a real member of
    // team 0.
    s32 TeamOf(u32 vehicle) const { return vehicle < m_in.vehicles.Size() ? m_in.vehicles[vehicle].team : 0; }
    // The checkpoint rows define how many vehicles there are. Other per-vehicle arrays may be
    // shorter and need a bound of their own.
    u32 NumVehicles() const { return m_in.checkpoints.Size(); }
    bool IsOwn(u32 vehicle) const { return s32(vehicle) == m_ownIndex; }

    // Shared by the three documents, so each of them needs the elements "winner" and
    // "vehicle_idx". The latter gets a text only in split screen and is hidden otherwise.
    void Winner() {
        if (IsTeamMode(m_record.rules)) {
            const s32 team = m_record.winningTeam;
            // The index and the name pointer are both tested, as a team can have a slot in the
            // list but no name in it.
            const char* name = team >= 0 && u32(team) < m_in.teamNames.Size() && m_in.teamNames[u32(team)]
                                   ? m_in.teamNames[u32(team)]
                                   : "????";
            Text("winner", "%s Team Wins!", name);
        } else {
            // The precision limits the name to ten bytes, however long the stored one is.
            Text("winner", "%.10s Wins!", m_record.winnerName);
        }
        Visible("vehicle_idx", m_record.splitScreen);
        if (m_record.splitScreen) Text("vehicle_idx", "%.10s", PlayerName(m_record.playerIndex));
    }

    void Ordinal(const char* id, s32 n) { Text(id, "%d%s", n, OrdinalSuffix(n)); }

    // A time that cannot be split reads "N/A"; otherwise 83.456 is written as 1'23.45.
    void Clock(const char* id, double t) {
        ResultsClock c;
        if (!SplitResultsTime(t, c)) return Text(id, "N/A");
        Text(id, "%d'%02d.%02d", c.minutes, c.seconds, c.hundredths);
    }
    // The own time, then how it compares with the best other: green (and
    // focus) when no other is better.
    bool Versus(const char* id, double own, double other, bool longForm) {
        ResultsClock c;
        // In the long form the split fills c and also rejects an own time that is not finite. The
        // short form skips the split by short-circuit, leaves c at zero and relies on the last
        // test.
        if (!std::isfinite(other) || (longForm && !SplitResultsTime(own, c)) || !std::isfinite(own)) {
            Text(id, "N/A");
            return false;
        }
        // A tie counts as ahead. In the long form, own 62.5 against 63.0 reads 1'02.50 with a
        // green (-0.50), while 63.0 against 62.5 reads 1'03.00 with a red (+0.50).
        const bool ahead = other - own >= 0.0;
        const char* cls = ahead ? "stat_green" : "stat_red";
        // Printf supplies the minus of a negative difference itself, so only the plus has to be
        // added by hand.
        const char* sign = ahead ? "" : "+";
        if (longForm)
            Text(id, "%d'%02d.%02d <span class=\"%s\">(%s%.2f)</span>", c.minutes, c.seconds, c.hundredths, cls, sign,
                 own - other);
        else
            Text(id, "%.2f <span class=\"%s\">(%s%.2f)</span>", own, cls, sign, own - other);
        return ahead;
    }
    // Best of every vehicle (own included): the plain form with focus.
    void Best(const char* id, float own, float (*of)(const CheckpointData&), const char* unit) {
        // The own row takes part in the loop and compares equal to itself, so it needs no
        // exception. Vehicles tied for the highest value all count as best.
        bool best = true;
        for (const CheckpointData& c : m_in.checkpoints) best = best && own >= of(c);
        if (best)
            Text(id, "%.2f %s", own, unit);
        else
            Text(id, "%.2f <span class=\"stat_grey\">%s</span>", own, unit);
        // Written in both cases, so that a value which is no longer the best gives up its focus.
        Focus(id, best);
    }

    MarkupCache& m_cache;
    const ResultsMenuUiInput& m_in;
    const ResultsMenuVisual& m_record;
    // Null when the record names no vehicle with a checkpoint row; the statistics then show "N/A".
    const CheckpointData* m_own = nullptr;
    const SectorUpgradeData* m_ownSectors = nullptr;
    // Compared with vehicle rows in IsOwn, where -1 matches none of them.
    s32 m_ownIndex = -1;
};

// Used by the race and the time-trial document, whose id tables both hold these two statistics;
// the capture document has neither.
void WriteSpeedAndAirTime(ResultsWriter& w) {
    if (!w.m_own) {
        w.Text("top_speed_stat", "N/A");
        w.Text("air_time_stat", "N/A");
        return;
    }
    // Best takes a plain function pointer, so these lambdas must not capture anything.
    w.Best("top_speed_stat", w.m_own->topSpeed, [](const CheckpointData& c) { return c.topSpeed; }, "KMH");
    w.Best("air_time_stat", w.m_own->airTime, [](const CheckpointData& c) { return c.airTime; }, "secs");
}

// The own time against the smallest of the others' that have one; true
// (focus) when none is better.
template <class Has, class Get>
bool WriteAgainstOthers(ResultsWriter& w, const char* id, double own, Has has, Get get) {
    // Needed besides best, because 0.0 is only a starting value and must not be taken for another
    // vehicle's time.
    bool any = false;
    double best = 0.0;
    for (u32 i = 0; i < w.NumVehicles(); ++i) {
        const CheckpointData& c = w.m_in.checkpoints[i];
        // The own row is left out, otherwise the own time could be its own rival and the
        // difference would never show a lead. Rows without a time are left out as well, so that
        // their placeholder cannot win.
        if (w.IsOwn(i) || !has(c)) continue;
        if (!any || get(c) < best) best = get(c);
        any = true;
    }
    // With own 61.5 and others at 63.0 and 60.5, best is 60.5 and the line reads 1'01.50 with a
    // red (+1.00), which returns false.
    if (any) return w.Versus(id, own, best, true);
    // Nobody to compare with: the time stands alone, without a difference, and still takes the
    // focus.
    w.Clock(id, own);
    return true;
}

// The colour span of a time-trial row.
struct ResultsRgb {
    // Whole numbers as CSS rgb() takes them, from 0 to 255 for colour components between 0 and 1.
    int r, g, b;
};
ResultsRgb TeamRgb(const ResultsMenuUiInput& in, s32 team) {
    // Negative teams take the first colour; the table has eight.
    const u32 index = u32(std::clamp(team, 0, 7));
    // The list may hold fewer than eight colours; a team beyond its end is drawn in white.
    const TVec4<float> c = index < in.teamColours.Size() ? in.teamColours[index] : TVec4<float>{1, 1, 1, 1};
    // The conversion cuts the fraction off: 0.5 becomes 127.
    return {int(c.x * 255.0f), int(c.y * 255.0f), int(c.z * 255.0f)};
}

}  // namespace

// Writes the texts first, then lays out, measures and draws, but the last three only if the cache
// reports a change. UpdateScene later reads the measured rectangles to place the lines.
void ResultsMenuV::RenderUi(const ResultsMenuUiInput& in) {
    // Without a record the texts, the rectangles and the texture keep what the last pass left in
    // them.
    if (!in.record) return;
    tqPROFILE_ZONE("ResultsMenuV_RenderUi");
    m_rules = in.record->rules;
    const ResultsLayouts::Kind kind = ResultsLayouts::KindOf(m_rules);
    const Document shown = kind == ResultsLayouts::kCapture     ? kCaptureDocument
                           : kind == ResultsLayouts::kTimeTrial ? kTimeTrialDocument
                                                                : kRaceDocument;
    // The documents share one context, so the bodies of the other two must be hidden or they would
    // be drawn into the same texture. This runs only when the choice changes, and documents that
    // are not loaded are passed over.
    if (m_shownDocument != s32(shown)) {
        m_shownDocument = s32(shown);
        for (u32 d = 0; d < kNumDocuments; ++d)
            if (MarkupDocument* document = m_documents[d].Get())
                if (MarkupElement* body = MarkupDocument::GetElementById(document, "body"))
                    body->SetVisible(d == u32(shown));
    }
    MarkupDocument* document = m_documents[shown].Get();
    // Bound before the null test, so that the cache does not go on pointing at the previous
    // document when the chosen one is missing.
    m_cache.Bind(document);
    if (!document) return;
    switch (kind) {
    case ResultsLayouts::kCapture:
        UpdateElementsCapture(in);
        break;
    case ResultsLayouts::kTimeTrial:
        UpdateElementsTimeTrial(in);
        break;
    default:
        UpdateElements(in);
        break;
    }
    // The usual way out: no text, focus or visibility changed, so the texture and the rectangles
    // still match.
    if (!m_cache.m_dirty) return;
    m_cache.m_dirty = false;
    if (!tqVerifyMsg(m_context, "m_context")) return;
    {
        // Laid out before measuring: the boxes follow the new texts.
        tqPROFILE_ZONE("RocketContext_Update");
        m_context->Update();
    }
    // Index k means the same line in this table, in the layout entries and among the quads.
    // "press_text" stands twice in each table, so both of its entries get the same rectangle.
    const ArrayView<const char* const> ids = ElementIds(kind);
    for (u32 k = 0; k < ids.Size() && k < kNumQuads; ++k) {
        MarkupElement* element = MarkupDocument::GetElementById(document, ids[k]);
        if (!tqVerifyMsg(element, "element")) continue;
        TVec4<float>& rect = m_elementRects[k];
        // x and y hold the offset and z and w the size, in texture pixels; UpdateScene divides
        // them by the texture's dimensions.
        element->GetAbsoluteOffset(rect.x, rect.y);
        element->GetOffsetSize(rect.z, rect.w);
    }
    // Counts passes that laid out and measured, including those that return below without drawing.
    ++m_markupPasses;
    const TextureId texture = m_texture.Get();
    // Layout and measuring above need no graphics device; drawing needs all four of these.
    if (!texture.IsValid() || !in.device || !in.frameScope || !in.list) return;
    const gx::TextureInfo info = in.device->GetTextureInfo(texture);
    m_context->Render(*in.frameScope, *in.list, texture, info.width, info.height, true);
}

void ResultsMenuV::UpdateElements(const ResultsMenuUiInput& in) {
    ResultsWriter w(m_cache, in);
    w.Winner();
    const ResultsMenuVisual& record = *in.record;
    // Position 0 stands for no placing. Focus is cleared here too, since an earlier frame may have
    // set it.
    if (record.position == 0) {
        w.Text("position_stat", "N/A");
        w.Focus("position_stat", false);
    } else {
        w.Ordinal("position_stat", record.position);
        w.Focus("position_stat", record.position == 1);
    }
    const CheckpointData* own = w.m_own;

    // Best lap and race time against the best of the others that have one.
    const bool bestLapFocus =
        own && own->bestLap >= 0 &&
        WriteAgainstOthers(
            w, "best_lap_stat", own->bestLapTime, [](const CheckpointData& c) { return c.bestLap != -1; },
            [](const CheckpointData& c) { return double(c.bestLapTime); });
    // If the own vehicle has no best lap, the && above stops before WriteAgainstOthers and nothing
    // has been written yet. This line fills the gap, and the focus below comes out false.
    if (!own || own->bestLap < 0) w.Text("best_lap_stat", "N/A");
    w.Focus("best_lap_stat", bestLapFocus);
    const bool raceTimeFocus =
        own && own->raceTime != 0.0 &&
        WriteAgainstOthers(
            w, "race_time_stat", own->raceTime, [](const CheckpointData& c) { return c.raceTime > 0.0; },
            [](const CheckpointData& c) { return c.raceTime; });
    // The same pattern as for the best lap, with a race time of 0 meaning none.
    if (!own || own->raceTime == 0.0) w.Text("race_time_stat", "N/A");
    w.Focus("race_time_stat", raceTimeFocus);

    WriteSpeedAndAirTime(w);

    if (own) {
        // The own row compares equal to itself, and a tie for the longest time in the lead still
        // takes the focus.
        bool lead = true;
        for (const CheckpointData& c : in.checkpoints) lead = lead && own->timeInLead >= c.timeInLead;
        w.Clock("time_lead_stat", own->timeInLead);
        w.Focus("time_lead_stat", lead);
    } else {
        w.Text("time_lead_stat", "N/A");
    }
}

void ResultsMenuV::UpdateElementsTimeTrial(const ResultsMenuUiInput& in) {
    ResultsWriter w(m_cache, in);
    w.Winner();
    // Set in the first row and read by the later ones, so the rows must run in rising order. It
    // stays 0 if the first place is empty or has no time, and the gaps are then the full times.
    float leader = 0.0f;
    for (s32 e = 1; e <= 4; ++e) {
        char position[24], name[24], time[24];  // "position_%d" of any int
        snprintf(position, sizeof(position), "position_%d", e);
        snprintf(name, sizeof(name), "name_%d", e);
        snprintf(time, sizeof(time), "time_%d", e);
        // Finds the vehicle that holds place e; if two rows claim the same place, the lower index
        // wins.
        u32 j = 0;
        while (j < w.NumVehicles() && in.checkpoints[j].racePosition != u32(e)) ++j;
        const bool found = j < w.NumVehicles();
        // All three cells are shown or hidden together. An empty place keeps its old texts, which
        // do not show while hidden.
        w.Visible(position, found, "position");
        w.Visible(name, found, "name");
        w.Visible(time, found, "time");
        if (!found) continue;
        const ResultsRgb c = TeamRgb(in, w.TeamOf(j));
        w.Text(position, "<span style=\"color:rgb(%d, %d, %d);\">%d</span>", c.r, c.g, c.b, e);
        // The checkpoint row doubles as the row in the player names here, unlike in Winner, which
        // uses the record's playerIndex.
        w.Text(name, "<span style=\"color:rgb(%d, %d, %d);\">%.10s</span>", c.r, c.g, c.b, w.PlayerName(s32(j)));
        const float t = in.checkpoints[j].bestLapTime;
        if (e == 1) leader = t > 0.0f ? t : 0.0f;
        ResultsClock clock, gap;
        // Written as a negation so that a NaN lands here as well as zero and negative times.
        if (!(t > 0.0f)) {
            w.Text(time, "<span style=\"color:rgb(%d, %d, %d);\">-'--:--</span>", c.r, c.g, c.b);
        } else if (!SplitResultsTime(t, clock) || !SplitResultsTime(std::fabs(double(t) - double(leader)), gap)) {
            w.Text(time, "<span style=\"color:rgb(%d, %d, %d);\">N/A</span>", c.r, c.g, c.b);
        } else if (e == 1) {
            w.Text(time, "<span style=\"color:rgb(%d, %d, %d);\">%d'%.2d:%.2d</span>", c.r, c.g, c.b, clock.minutes,
                   clock.seconds, clock.hundredths);
        } else if (gap.minutes == 0) {
            // A gap below one minute drops the minutes: with a leader at 62.0, a time of 63.25
            // reads 1'03:25 +'01:25.
            w.Text(time, "<span style=\"color:rgb(%d, %d, %d);\">%d'%.2d:%.2d +'%.2d:%.2d</span>", c.r, c.g, c.b,
                   clock.minutes, clock.seconds, clock.hundredths, gap.seconds, gap.hundredths);
        } else {
            // With a leader at 60.5, a time of 125.75 is 65.25 behind and reads 2'05:75 +1'05:25.
            w.Text(time, "<span style=\"color:rgb(%d, %d, %d);\">%d'%.2d:%.2d +%d'%.2d:%.2d</span>", c.r, c.g, c.b,
                   clock.minutes, clock.seconds, clock.hundredths, gap.minutes, gap.seconds, gap.hundredths);
        }
    }
    WriteSpeedAndAirTime(w);
}

void ResultsMenuV::UpdateElementsCapture(const ResultsMenuUiInput& in) {
    ResultsWriter w(m_cache, in);
    w.Winner();
    const ResultsMenuVisual& record = *in.record;
    const bool teamMode = IsTeamMode(record.rules);
    w.Visible("team_stats", teamMode);
    w.Visible("player_stats", teamMode);

    // The ownership sums read a team and a sector row for the same index, so they stop at the
    // shorter count.
    const u32 n = std::min(w.NumVehicles(), in.sectors.Size());
    // Adds up the ownership times of one team's vehicles; a team without vehicles gets 0.
    const auto ownership = [&](s32 team) {
        double sum = 0.0;
        for (u32 i = 0; i < n; ++i)
            if (w.TeamOf(i) == team) sum += in.sectors[i].sectorOwnershipTime;
        return sum;
    };
    const s32 ownTeam = w.m_ownIndex >= 0 ? w.TeamOf(u32(w.m_ownIndex)) : 0;
    const double ownTime = ownership(ownTeam);
    // The record decides who won, and the ownership times are ranked only for the others. A winner
    // thus reads "1st" even if another team held sectors for longer.
    if ((teamMode && ownTeam == record.winningTeam) || (!teamMode && record.isWinner)) {
        w.Text("position_stat", "1st");
        w.Focus("position_stat", true);
    } else {
        // Tries team numbers 0 to n - 1 and drops one place for each strictly larger sum. With
        // sums of 40, 55 and 30, the team holding 40 is second; equal sums share a place.
        s32 rank = 1;
        for (u32 k = 0; k < n; ++k)
            if (s32(k) != ownTeam && ownership(s32(k)) > ownTime) ++rank;
        w.Ordinal("position_stat", rank);
        w.Focus("position_stat", false);
    }

    const CheckpointData* own = w.m_own;
    if (own && own->raceTime != 0.0) {
        // The highest count among all vehicles, not that of the own one: vehicles on laps 3 and 4
        // give 3. Starting at 0 keeps a lap of 0 from showing as -1.
        s32 laps = 0;
        for (const CheckpointData& c : in.checkpoints) laps = std::max(laps, c.lap - 1);
        ResultsClock clock;
        if (SplitResultsTime(own->raceTime, clock))
            w.Text("race_time_stat", "%d'%02d (%d %s)", clock.minutes, clock.seconds, laps, laps == 1 ? "lap" : "laps");
        else
            w.Text("race_time_stat", "N/A");
    } else {
        w.Text("race_time_stat", "N/A");
    }
    ResultsClock owned;
    if (SplitResultsTime(ownTime, owned))
        w.Text("ownership_time_stat", "%d'%02d", owned.minutes, owned.seconds);
    else
        w.Text("ownership_time_stat", "N/A");

    // The most battled sector: shown once it changed hands at least twice.
    const s32 sector = w.m_ownSectors ? w.m_ownSectors->captureData.mostBattledSector : -1;
    const s32 owners = w.m_ownSectors ? w.m_ownSectors->captureData.mostSectorOwners : -1;
    const bool battled = owners > 1;
    w.Visible("battled_sector_stat", battled);
    w.Visible("battled_sector_label", battled);
    // The first owner stole nothing, so steals are owners minus one: 2 owners make 1 steal and 4
    // make 3. The single steal has its own text for the singular.
    if (owners == 2)
        w.Text("battled_sector_stat", "Sector %d (1 steal)", sector + 1);
    else if (battled)
        w.Text("battled_sector_stat", "Sector %d (%d steals)", sector + 1, owners - 1);

    // The sector loop below works out its indices into this table, so moving an entry there would
    // put texts into the wrong elements.
    tqAssertMsg(0 == strcmp(s_elementIdsCapture[sector1ElementIdx], "sector1_stat"),
                "0 == strcmp(s_elementIdsCapture[sector1ElementIdx], \"sector1_stat\")");
    const float* references = w.m_ownSectors ? w.m_ownSectors->captureData.nextBestSectorTimes : nullptr;
    bool longForm = false;
    // One reference of 60 seconds or more switches all four rows to minutes, so that they read
    // alike: 12, 75, 30 and 20 use the long form. Negative references mean none and leave the
    // short form.
    for (u32 k = 0; references && k < 4; ++k) longForm = longForm || !(references[k] < 60.0f);
    for (u32 k = 1; k <= 4; ++k) {
        // k = 1 gives entries 12 and 13, the label and stat of sector 1; k = 4 gives 18 and 19.
        const char* label = s_elementIdsCapture[10 + 2 * k];
        const char* stat = s_elementIdsCapture[11 + 2 * k];
        w.Text(label, "Sector %u: ", k);
        const float own_w = own ? own->bestSectorTimes[k - 1] : 0.0f;
        // A missing sector record is treated like a missing reference: the own time is then shown
        // without a difference.
        const float r = references ? references[k - 1] : -1.0f;
        if (!(own_w > 0.0f)) {
            w.Text(stat, "N/A");
        } else if (r < 0.0f) {
            if (longForm)
                w.Clock(stat, own_w);
            else
                w.Text(stat, "%.2f", own_w);
        } else {
            // The result is dropped: a sector row shows a lead by colour alone and takes no focus.
            w.Versus(stat, own_w, r, longForm);
        }
    }
}

}  // namespace tavik
