/*
 * Formats floats as JSON numbers and hands the finished buffer to a file write.
 */
#include "tavik/core/json_writer.h"

#include <cmath>
#include <cstdio>

#include "core/os/os_file.h"

namespace tavik {

void JsonWriter::Float(float value, float fallback) {
    // "nan" or "inf" would make the file unreadable.
    char text[32];
    // %g keeps six significant digits: 1234567 becomes 1.23457e+06. The fallback goes out as
    // given, so it must be finite.
    const int length = snprintf(text, sizeof(text), "%g", std::isfinite(value) ? value : fallback);
    m_writer.RawValue(text, static_cast<size_t>(length), rapidjson::kNumberType);
}

bool JsonWriter::Save(const char* path, s32* error) const {
    return os::WriteFileReplacing(path, m_buffer.GetString(), m_buffer.GetSize(), error);
}

}  // namespace tavik
