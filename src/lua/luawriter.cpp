#include "tavik/lua/luawriter.h"

#include <ios>

#include "tavik/core/assert.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

namespace {

constexpr const char* kLuaWriterNewline = "\r\n";
constexpr const char kLuaWriterTabs[LuaWriter::kMaxIndent + 1] =
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";

bool LuaWriterIsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool LuaWriterIsIdentifier(const char* name) {
    if (!name || !LuaWriterIsLetter(name[0])) return false;
    for (const char* p = name + 1; *p; ++p)
        if (!LuaWriterIsLetter(*p) && !(*p >= '0' && *p <= '9')) return false;
    return true;
}

// Little-endian element of up to 8 bytes, sign-extended when asked.
s64 LuaWriterReadInt(const bind::DataBinding& d, const void* record, bool isSigned) {
    u64 v = d.ReadUnsigned(record, 0);
    const u32 size = d.elementSize;
    if (isSigned && size > 0 && size < 8 && ((v >> (8 * size - 1)) & 1)) v |= ~0ull << (8 * size);
    return s64(v);
}

bool LuaWriterIsSigned(s32 primitive) { return primitive >= bind::DataBinding::S8 && primitive <= bind::DataBinding::S64; }

}  // namespace

LuaWriter::LuaWriter() {
    if (m_text.bad()) throw std::ios_base::failure("ios_base::badbit set");
}

bool LuaWriter::CheckIndent(int depth, const char* place) const {
    if (depth >= 0 && depth < kMaxIndent) return true;
    if (ReportAssertionFailure("m_indent >= 0 && m_indent < 64", __LINE__, __FILE__, place)) DebugBreak();
    return false;
}

const char* LuaWriter::GetIndent() const {
    if (!CheckIndent(m_indent, "LuaWriter::GetIndent")) return kLuaWriterTabs + kMaxIndent;
    return kLuaWriterTabs + (kMaxIndent - m_indent);
}

void LuaWriter::WriteKey(const char* name) {
    if (LuaWriterIsIdentifier(name)) {
        m_text << GetIndent() << name << " = ";
        return;
    }
    const char* text = name ? name : "";
    if (m_indent == 0) {
        m_text << "_G[\"" << text << "\"] = ";
    } else {
        m_text << GetIndent() << "[\"" << text << "\"] = ";
    }
}

void LuaWriter::Indent() {
    m_text << "{" << kLuaWriterNewline;
    ++m_indent;
    CheckIndent(m_indent, "LuaWriter::Indent");
}

void LuaWriter::Unindent(bool comma) {
    --m_indent;
    CheckIndent(m_indent, "LuaWriter::Unindent");
    m_text << GetIndent() << (comma ? "}," : "}") << kLuaWriterNewline;
}

void LuaWriter::WriteObject(const void* record, const bind::TypeBinding& type, bool indentFirst, bool comma) {
    if (indentFirst) m_text << GetIndent();
    Indent();
    const bind::DataBinding* previous = nullptr;
    for (const bind::DataBinding& d : type.members) {
        WriteMember(record, d, previous);
        previous = &d;
    }
    Unindent(comma);
}

void LuaWriter::WriteTable(const char* name, const void* record, const bind::TypeBinding& type) {
    WriteKey(name);
    Indent();
    const bind::DataBinding* previous = nullptr;
    for (const bind::DataBinding& d : type.members) {
        WriteMember(record, d, previous);
        previous = &d;
    }
    Unindent(false);
}

void LuaWriter::WriteInt(s32 value, bool indentFirst) {
    if (indentFirst) m_text << GetIndent();
    m_text << value << "," << kLuaWriterNewline;
}

void LuaWriter::WriteInt64(s64 value, bool indentFirst) {
    if (indentFirst) m_text << GetIndent();
    m_text << value << "," << kLuaWriterNewline;
}

void LuaWriter::WriteMember(const void* record, const bind::DataBinding& member, const bind::DataBinding* previous) {
    // References have no place in the record to read.
    if (!record || member.offset == bind::DataBinding::kNoOffset) return;
    const unsigned char* at = static_cast<const unsigned char*>(record) + member.offset;
    if (member.format.IsPointer()) {
        at = *reinterpret_cast<const unsigned char* const*>(at);
        if (!at) return;
    }

    const u32 fixed = member.format.ArraySize();
    s64 n = fixed ? fixed : 1;
    if (member.format.IsVarArray() && previous) {
        // The count comes from the record: never past the array, never below 0.
        n = LuaWriterReadInt(*previous, record, LuaWriterIsSigned(previous->primitive));
        if (n < 0) n = 0;
        if (fixed && n > s64(fixed)) n = fixed;
    }

    WriteKey(member.name);
    if (n == 0) {
        // An empty table keeps the text a valid script.
        m_text << "{}," << kLuaWriterNewline;
        return;
    }
    const bool table = n >= 2;
    if (table) Indent();
    for (s64 i = 0; i < n; ++i) WriteElement(at + i * member.elementSize, member, table);
    if (table) Unindent(true);
}

void LuaWriter::WriteElement(const unsigned char* element, const bind::DataBinding& d, bool ownLine) {
    using DB = bind::DataBinding;
    const bind::TypeBinding* sub = d.type;
    const bool isEnum = sub && sub->enumMembers.Size() > 0 && d.primitive != DB::Bool;
    if (sub && !isEnum && !d.format.IsString()) {
        WriteObject(element, *sub, ownLine, true);
        return;
    }
    // The element is read as if it were member 0 of a record at its address.
    DB one = d;
    one.offset = 0;
    if (isEnum) {
        if (ownLine) m_text << GetIndent();
        const s64 value = LuaWriterReadInt(one, element, true);
        const char* enumerator = nullptr;
        for (const bind::EnumMemberBinding& e : sub->enumMembers)
            if (e.value == value) {
                enumerator = e.name;
                break;
            }
        if (enumerator) {
            m_text << sub->name << "." << enumerator;
        } else {
            m_text << value;
        }
        m_text << "," << kLuaWriterNewline;
        return;
    }
    if (d.format.IsString()) {
        if (ownLine) m_text << GetIndent();
        const auto* text = reinterpret_cast<const rde::basic_string<char>*>(element);
        m_text << "\"" << text->c_str() << "\"," << kLuaWriterNewline;
        return;
    }
    switch (d.primitive) {
        case DB::S8:
        case DB::S16:
        case DB::U8:
        case DB::U16:
            if (ownLine) m_text << GetIndent();
            m_text << LuaWriterReadInt(one, element, LuaWriterIsSigned(d.primitive)) << "," << kLuaWriterNewline;
            return;
        case DB::S32:
        case DB::U32:
            // Unsigned 32-bit values read as signed, as scripts store them.
            WriteInt(s32(u32(one.ReadUnsigned(element, 0))), ownLine);
            return;
        case DB::S64:
        case DB::U64:
            WriteInt64(s64(one.ReadUnsigned(element, 0)), ownLine);
            return;
        case DB::Bool:
            if (ownLine) m_text << GetIndent();
            m_text << (*element ? "true," : "false,") << kLuaWriterNewline;
            return;
        case DB::Float: {
            float v;
            __builtin_memcpy(&v, element, sizeof v);
            if (ownLine) m_text << GetIndent();
            m_text << v << "," << kLuaWriterNewline;
            return;
        }
        case DB::Double: {
            double v;
            __builtin_memcpy(&v, element, sizeof v);
            if (ownLine) m_text << GetIndent();
            m_text << v << "," << kLuaWriterNewline;
            return;
        }
        default:
            return;
    }
}

}  // namespace tavik
