#pragma once
// The rows of the hub's time boards (best times, leaderboard pages): ids of
// the form "<prefix><column>_<part><row>", the first row written in the
// document and the others cloned from it, and the texts of one row.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

class MarkupCache;
struct LeaderboardEntry;

namespace board_rows {

// Ids are formatted into this many bytes; longer ones are cut.
inline constexpr u32 kIdBytes = 20;
inline constexpr const char* kParts[4] = {"rank", "player", "separator", "time"};

// "<prefix><column>_<part><row>".
void FormatId(char (&out)[kIdBytes], const char* prefix, int column, const char* part, int row);
// Clones row 1 of the column as rows 2..rows, each spacing pixels below the
// previous, with their four children's ids. False without a first row.
bool Clone(MarkupDocument* document, const char* prefix, int column, int rows, int spacing);
// The four texts of one row through the cache; a null text leaves its cell.
void Set(MarkupCache& cache, const char* prefix, int column, int row, const char* rank, const char* player,
         const char* separator, const char* time);
// Row 1 empty but for the message in the player cell.
void SetMessage(MarkupCache& cache, const char* prefix, int column, const char* message);

// An outside player name, cut to maxBytes when longer, as markup text.
rde::string PlayerName(const char* name, u32 maxBytes);

}  // namespace board_rows

// The board messages.
inline constexpr const char* kBoardDownloading = "Downloading...";
inline constexpr const char* kBoardFailed = "Failed to load!";

}  // namespace tavik
