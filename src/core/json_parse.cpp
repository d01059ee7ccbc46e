/*
 * Parses JSON text into a RapidJSON document under a size cap and a nesting cap. Both entry points
 * check the size, wrap the text in a stream and call Parse, which runs the reader inside the
 * document's Populate with DepthCap between the two. A failure leaves the document null and
 * returns an offset with an error text.
 */
#include "tavik/core/json_parse.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <cstring>

namespace tavik {

namespace {

// Hands the parser's events on to the document; an array or object that
// would go deeper than the cap stops the parse.
class DepthCap {
public:
    DepthCap(rapidjson::Document& document, u32 maxDepth) : m_document(document), m_maxDepth(maxDepth) {}

    bool Null() { return m_document.Null(); }
    bool Bool(bool b) { return m_document.Bool(b); }
    bool Int(int i) { return m_document.Int(i); }
    bool Uint(unsigned i) { return m_document.Uint(i); }
    bool Int64(int64_t i) { return m_document.Int64(i); }
    bool Uint64(uint64_t i) { return m_document.Uint64(i); }
    bool Double(double d) { return m_document.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return m_document.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return m_document.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return m_document.Key(s, n, copy); }
    bool StartObject() { return Enter() && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --m_depth;
        return m_document.EndObject(members);
    }
    bool StartArray() { return Enter() && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --m_depth;
        return m_document.EndArray(elements);
    }

    bool TooDeep() const { return m_depth > m_maxDepth; }

private:
    // A refused level stays counted, which is what TooDeep reads afterwards: with a cap of 2, the
    // third nested array makes the depth 3 and stops the reader.
    bool Enter() { return ++m_depth <= m_maxDepth; }

    rapidjson::Document& m_document;
    u32 m_maxDepth;
    u32 m_depth = 0;
};

template <unsigned Flags, class Stream>
JsonParseResult Parse(rapidjson::Document& document, Stream& stream, u32 maxDepth) {
    rapidjson::Reader reader;
    DepthCap handler(document, maxDepth);
    rapidjson::ParseResult parsed;
    auto generate = [&](rapidjson::Document&) {
        // The iterative parser keeps open levels on the reader's own stack, so nested input does
        // not recurse on the thread's stack.
        parsed = reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, handler);
        return !parsed.IsError();
    };
    document.Populate(generate);
    if (!parsed.IsError()) return {true, 0, ""};
    // Populate takes a new root only on success; without this the caller would still see the
    // document's earlier value.
    document.SetNull();
    // The handler's refusal arrives as a general termination code, so the depth is asked first.
    const char* error = handler.TooDeep() ? json_texts::kTooDeep : rapidjson::GetParseError_En(parsed.Code());
    return {false, parsed.Offset(), error};
}

JsonParseResult TooLarge(rapidjson::Document& document, u64 maxBytes) {
    document.SetNull();
    return {false, maxBytes, json_texts::kTooLarge};
}

}  // namespace

JsonParseResult ParseJson(rapidjson::Document& document, const char* text, u64 size, JsonLimits limits) {
    if (!text) size = 0;
    if (size > limits.maxBytes) return TooLarge(document, limits.maxBytes);
    rapidjson::MemoryStream bytes(text ? text : "", size_t(size));
    // This stream skips a leading UTF-8 byte order mark.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    return Parse<rapidjson::kParseDefaultFlags>(document, stream, limits.maxDepth);
}

// Strings are decoded in place: the text is overwritten and the document's strings point into it,
// so the buffer must outlive the document.
JsonParseResult ParseJsonInsitu(rapidjson::Document& document, char* text, JsonLimits limits) {
    char empty = 0;
    if (!text) text = &empty;
    // Measured no further than the cap.
    if (strnlen(text, size_t(limits.maxBytes) + 1) > limits.maxBytes) return TooLarge(document, limits.maxBytes);
    rapidjson::InsituStringStream stream(text);
    return Parse<rapidjson::kParseInsituFlag>(document, stream, limits.maxDepth);
}

}  // namespace tavik
