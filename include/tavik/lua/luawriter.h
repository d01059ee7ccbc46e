#pragma once
// Writes reflected records as Lua table text, indented with tabs, so tuned
// values can be pasted back into a script. Names and strings go out as they
// are (no escaping): the records it writes hold plain names.
#include <sstream>
#include <string>

#include "tavik/core/bind.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaWriter {
public:
    static constexpr int kMaxIndent = 64;

    // Throws std::ios_base::failure ("ios_base::badbit set") when the text
    // stream cannot be used.
    LuaWriter();

    // m_indent tabs; none when the depth is out of range.
    const char* GetIndent() const;
    // The left-hand side of an entry: "name = ", or ["name"] for a name that
    // is not a plain identifier (_G["name"] at depth 0).
    void WriteKey(const char* name);
    // "{" and a new line, one level deeper.
    void Indent();
    // One level back, then "}" or "},".
    void Unindent(bool comma);
    // One member of record; previous is the member declared before it (the
    // count of a counted member), null for the first.
    void WriteMember(const void* record, const bind::DataBinding& member, const bind::DataBinding* previous);
    void WriteObject(const void* record, const bind::TypeBinding& type, bool indentFirst, bool comma);
    // "name = {", each member of record, "}": one assignment of a script.
    void WriteTable(const char* name, const void* record, const bind::TypeBinding& type);
    void WriteInt(s32 value, bool indentFirst);
    void WriteInt64(s64 value, bool indentFirst);

    std::string Text() const { return m_text.str(); }

    std::ostringstream m_text;
    int m_indent = 0;

private:
    bool CheckIndent(int depth, const char* place) const;
    void WriteElement(const unsigned char* element, const bind::DataBinding& member, bool ownLine);
};

}  // namespace tavik
