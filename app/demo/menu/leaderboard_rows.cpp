/*
 * Fills leaderboard columns in a markup document by element id. Clone copies a column's first row
 * and gives the copies' cells ids built by FormatId; Set and SetMessage build the same ids to
 * write text through the cache, so both sides must use the same prefix and column.
 */
#include "menu/leaderboard_rows.h"

#include <cstdio>

#include "ui/markup_cache.h"
#include "ui/markup_text.h"

namespace tavik::board_rows {

// Prefix "lb", column 2, part "row" and row 3 give "lb2_row3". Longer ids are cut to fit kIdBytes.
void FormatId(char (&out)[kIdBytes], const char* prefix, int column, const char* part, int row) {
    snprintf(out, sizeof(out), "%s%d_%s%d", prefix, column, part, row);
}

bool Clone(MarkupDocument* document, const char* prefix, int column, int rows, int spacing) {
    char id[kIdBytes];
    FormatId(id, prefix, column, "row", 1);
    MarkupElement* first = document ? MarkupDocument::GetElementById(document, id) : nullptr;
    if (!first) return false;
    float left = 0.0f, top = 0.0f;
    first->GetAbsoluteOffset(left, top);
    // Row 1 is the template, so copies start at id 2. With top 40 and spacing 30, row 3 (k = 2)
    // lands at 100px.
    for (int k = 1; k < rows; ++k) {
        FormatId(id, prefix, column, "row", k + 1);
        MarkupElement* row = first->CloneWithId(id);
        if (!row) continue;
        row->SetPropertyf("top", "%.0fpx", double(float(k * spacing) + top));
        row->SetPropertyf("left", "%.0fpx", double(left));
        for (const char* part : kParts) {
            MarkupElement* child = row->FindChildByClass(part);
            if (!child) continue;
            FormatId(id, prefix, column, part, k + 1);
            child->SetAttribute("id", id);
        }
    }
    return true;
}

void Set(MarkupCache& cache, const char* prefix, int column, int row, const char* rank, const char* player,
         const char* separator, const char* time) {
    const char* texts[4] = {rank, player, separator, time};
    char id[kIdBytes];
    for (int i = 0; i < 4; ++i) {
        // Null leaves a cell as it is; an empty string blanks it, which SetMessage uses.
        if (!texts[i]) continue;
        FormatId(id, prefix, column, kParts[i], row);
        cache.SetText(id, texts[i]);
    }
}

void SetMessage(MarkupCache& cache, const char* prefix, int column, const char* message) {
    Set(cache, prefix, column, 1, "", message, "", "");
}

rde::string PlayerName(const char* name, u32 maxBytes) {
    rde::string text;
    EscapeMarkupText(text, name, maxBytes);
    return text;
}

}  // namespace tavik::board_rows
