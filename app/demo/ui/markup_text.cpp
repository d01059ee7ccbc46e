/*
 * Copies text byte by byte, replacing markup characters with entities.
 */
#include "ui/markup_text.h"

namespace tavik {

void EscapeMarkupText(rde::string& out, const char* text, u32 maxBytes) {
    // Cleared before text is read, so text must not point into out.
    out = "";
    if (!text) return;
    // The limit counts input, not output: "a<b" with maxBytes 2 gives "a&lt;".
    for (u32 i = 0; i < maxBytes && text[i]; ++i) {
        switch (text[i]) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            default:
                out.append(text + i, 1);
                break;
        }
    }
}

}  // namespace tavik
