#pragma once
// Small readers of parsed replies, shared by the library's reply readers.
#include <rapidjson/document.h>

#include "tavik/rde/basic_string.h"

namespace tavik {

// A member that is there and a string.
inline bool IsJsonText(const rapidjson::Value* value) { return value && value->IsString(); }

// A string value's text with its length: it may hold NULs.
inline rde::string JsonText(const rapidjson::Value& value) {
    return rde::string(value.GetString(), value.GetStringLength());
}

}  // namespace tavik
