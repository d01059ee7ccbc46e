/*
 * Copies parsed JSON values into plain source structs through small readers that return false at
 * the first fault, so callers chain them with && and nothing after a fault runs. ParseJsonDocument
 * comes first and fills the document. A format's reader then passes each object to Object, which
 * settles its type and keys, before it fetches fields by key. Nested lists and objects are read
 * through lambdas that lengthen the path as they descend. The readers share one error string,
 * owned by the caller, and it means something only after a false return.
 */
#pragma once
// Reads JSON sources of the content tool one object at a time: every key
// known, every value of its field's type and range; the first fault names
// its path ("pack.graphicsTechniques[2].name: not a string"). Absent keys keep
// the field's default. The readers of the formats derive from it.
#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "contentpack/state_block_writer.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_states.h"

namespace tavik::content {

class JsonReader {
public:
    using Value = rapidjson::Value;

    explicit JsonReader(std::string& error) : m_error(error) {}

    // Returning false lets a caller report and leave in one statement, `return Fail(...)`. The
    // message replaces whatever the string held.
    bool Fail(const std::string& at, const std::string& why) {
        m_error = at + ": " + why;
        return false;
    }
    // Null means the key is absent. A key given as JSON null is present, so the typed readers
    // reject it instead of keeping the default. `object` must already be known to be an object,
    // which is why Object runs before any field is read.
    static const Value* Member(const Value& object, const char* key) {
        const auto it = object.FindMember(key);
        return it == object.MemberEnd() ? nullptr : &it->value;
    }
    // N comes from the key table, so the table's length is never written by hand. A field added to
    // a reader needs its key in that table too, or any source that uses it is refused as having an
    // unknown key.
    template <std::size_t N>
    bool Object(const Value& v, const std::string& at, const char* const (&keys)[N]) {
        if (!v.IsObject()) return Fail(at, "not an object");
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            const char* key = it->name.GetString();
            if (std::none_of(keys, keys + N, [&](const char* k) { return std::strcmp(k, key) == 0; }))
                return Fail(at, std::string("unknown key \"") + key + "\"");
            // A second value of one key would be silently ignored.
            for (auto prior = v.MemberBegin(); prior != it; ++prior)
                if (prior->name == it->name) return Fail(at, std::string("key \"") + key + "\" given twice");
        }
        return true;
    }
    // Absent keys keep the field's default.
    bool String(const Value& object, const char* key, const std::string& at, std::string& out) {
        const Value* v = Member(object, key);
        if (!v) return true;
        if (!v->IsString()) return Fail(at + "." + key, "not a string");
        // The length is passed along because a JSON string may hold a zero character, where a
        // plain C string copy would stop.
        out.assign(v->GetString(), v->GetStringLength());
        return true;
    }
    template <class T>
    bool NumberValue(const Value& v, const std::string& at, T& out) {
        // A floating field takes whole numbers too: 1 and 1.0 both count as numbers.
        if constexpr (std::is_floating_point_v<T>) {
            if (!v.IsNumber()) return Fail(at, "not a number");
            out = T(v.GetDouble());
        } else if constexpr (std::is_signed_v<T>) {
            // The type test comes first because GetInt64 is only valid on a value that passes it.
            // The bounds are those of T, so a 16-bit field takes 32767 and refuses 32768 instead
            // of wrapping to a negative number. A number written with a fraction, such as 2.0, is
            // refused as well.
            if (!v.IsInt64() || v.GetInt64() < std::numeric_limits<T>::min() ||
                v.GetInt64() > std::numeric_limits<T>::max())
                return Fail(at, "not an integer in range");
            out = T(v.GetInt64());
        } else {
            // Negative numbers already fail IsUint64, so only the upper bound is left to compare:
            // an 8-bit field takes 255 and refuses 256.
            if (!v.IsUint64() || v.GetUint64() > std::numeric_limits<T>::max())
                return Fail(at, "not an unsigned integer in range");
            out = T(v.GetUint64());
        }
        return true;
    }
    template <class T>
    bool Number(const Value& object, const char* key, const std::string& at, T& out) {
        const Value* v = Member(object, key);
        // An absent key counts as success and leaves `out` untouched; NumberValue runs only when
        // there is a value.
        return !v || NumberValue(*v, at + "." + key, out);
    }
    bool Bool(const Value& object, const char* key, const std::string& at, bool& out) {
        const Value* v = Member(object, key);
        if (!v) return true;
        if (!v->IsBool()) return Fail(at + "." + key, "not true or false");
        out = v->GetBool();
        return true;
    }
    // `read` gets the element, its path and the slot to fill, and returns false on a fault. A
    // present array replaces the field's default list instead of adding to it, so [] empties the
    // list while an absent key keeps it.
    template <class T, class Read>
    bool List(const Value& object, const char* key, const std::string& at, std::vector<T>& out, Read read) {
        const Value* v = Member(object, key);
        if (!v) return true;
        const std::string path = at + "." + key;
        if (!v->IsArray()) return Fail(path, "not an array");
        out.clear();
        for (u32 i = 0; i < v->Size(); ++i) {
            // The element is made in place before it is read, so keys absent from it keep the
            // defaults of T. After a fault the half-read element stays in `out`, and the caller
            // must discard the result.
            out.emplace_back();
            if (!read((*v)[i], path + "[" + std::to_string(i) + "]", out.back())) return false;
        }
        return true;
    }
    template <class T>
    bool Numbers(const Value& object, const char* key, const std::string& at, std::vector<T>& out) {
        return List(object, key, at, out,
                    [&](const Value& v, const std::string& p, T& o) { return NumberValue(v, p, o); });
    }

    // Parts shared by the formats that carry serialized state.
    bool SlotIndices(const Value& v, const char* key, const std::string& at, std::vector<SlotIndexSource>& out) {
        static constexpr const char* kKeys[] = {"slot", "index"};
        // Only form and number range are tested here; nothing compares the indices with the lists
        // they point into.
        return List(v, key, at, out, [&](const Value& s, const std::string& p, SlotIndexSource& o) {
            return Object(s, p, kKeys) && Number(s, "slot", p, o.slot) && Number(s, "index", p, o.index);
        });
    }

    bool State(const Value& v, const std::string& at, StateGroupSource& o) {
        static constexpr const char* kKeys[] = {"technique", "optionValue", "optionMask",   "vertexBinding",
                                                "cbuffers",  "samplers",    "resourceLists"};
        static constexpr const char* kRefKeys[] = {"pack", "name", "index", "compute"};
        if (!Object(v, at, kKeys) || !Number(v, "optionValue", at, o.optionValue) ||
            !Number(v, "optionMask", at, o.optionMask) || !Number(v, "vertexBinding", at, o.vertexBinding) ||
            !SlotIndices(v, "cbuffers", at, o.cbuffers) || !SlotIndices(v, "samplers", at, o.samplers) ||
            !SlotIndices(v, "resourceLists", at, o.resourceLists))
            return false;
        const Value* ref = Member(v, "technique");
        // Without the key the optional is left alone, so a state with no technique can be told
        // from one whose technique is an empty object.
        if (!ref) return true;
        const std::string p = at + ".technique";
        // The optional has to hold a value before `r` can refer into it. An empty object therefore
        // yields a reference with default fields, and it is left to later checks to refuse an
        // empty pack name.
        TechniqueRefSource& r = o.technique.emplace();
        return Object(*ref, p, kRefKeys) && String(*ref, "pack", p, r.pack) && String(*ref, "name", p, r.name) &&
               Number(*ref, "index", p, r.index) && Bool(*ref, "compute", p, r.compute);
    }

    bool VertexBinding(const Value& v, const std::string& at, VertexBindingSource& o) {
        static constexpr const char* kKeys[] = {"streamFormat", "index32", "indexBuffer", "buffers"};
        static constexpr const char* kBufferKeys[] = {"offset", "buffer", "stride"};
        return Object(v, at, kKeys) && String(v, "streamFormat", at, o.streamFormat) &&
               Number(v, "index32", at, o.index32) && Number(v, "indexBuffer", at, o.indexBuffer) &&
               List(v, "buffers", at, o.buffers, [&](const Value& b, const std::string& p, StreamBufferSource& x) {
                   return Object(b, p, kBufferKeys) && Number(b, "offset", p, x.offset) &&
                          Number(b, "buffer", p, x.buffer) && Number(b, "stride", p, x.stride);
               });
    }

    bool Sampler(const Value& v, const std::string& at, gx::SamplerDesc& o) {
        static constexpr const char* kKeys[] = {"minFilter", "magFilter",  "mipFilter",     "addressU",
                                                "addressV",  "addressW",   "maxAnisotropy", "minLod",
                                                "maxLod",    "mipLodBias", "borderColor",   "comparison"};
        // List fills vectors only, so the fixed array goes through one. It starts with the current
        // colour: an absent key then passes the size test below and copies the same values back.
        std::vector<float> border(std::begin(o.borderColor), std::end(o.borderColor));
        if (!Object(v, at, kKeys) || !Number(v, "minFilter", at, o.minFilter) ||
            !Number(v, "magFilter", at, o.magFilter) || !Number(v, "mipFilter", at, o.mipFilter) ||
            !Number(v, "addressU", at, o.addressU) || !Number(v, "addressV", at, o.addressV) ||
            !Number(v, "addressW", at, o.addressW) || !Number(v, "maxAnisotropy", at, o.maxAnisotropy) ||
            !Number(v, "minLod", at, o.minLod) || !Number(v, "maxLod", at, o.maxLod) ||
            !Number(v, "mipLodBias", at, o.mipLodBias) || !Number(v, "comparison", at, o.comparison) ||
            !Numbers(v, "borderColor", at, border))
            return false;
        // Tested before the copy, so a list of three or five numbers never reaches the sampler's
        // own array.
        if (border.size() != 4) return Fail(at + ".borderColor", "not four numbers");
        std::copy(border.begin(), border.end(), o.borderColor);
        return true;
    }

    // `size` and the length of `data` are read independently and are not compared here.
    bool ConstantBuffer(const Value& v, const std::string& at, ConstantBufferSource& o) {
        static constexpr const char* kKeys[] = {"size", "usage", "data"};
        return Object(v, at, kKeys) && Number(v, "size", at, o.size) && Number(v, "usage", at, o.usage) &&
               Numbers(v, "data", at, o.data);
    }

    // A reference, so the caller's string must outlive the reader. Success does not clear it: go
    // by the return value, not by whether the string is empty.
    std::string& m_error;
};

// Parses `json` into a document; false, with the byte and the reason, on a
// syntax error.
inline bool ParseJsonDocument(std::string_view json, rapidjson::Document& document, std::string& error) {
    // The length goes along with the pointer because a string_view need not end in a zero. The
    // values handed to JsonReader live inside `document`, which must be kept until reading is
    // done.
    const JsonParseResult parsed = ParseJson(document, json.data(), json.size());
    if (parsed) return true;
    error = "JSON error at byte " + std::to_string(parsed.offset) + ": " + parsed.error;
    return false;
}

}  // namespace tavik::content
