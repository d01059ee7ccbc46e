#pragma once
// The writer of the settings files the program keeps for the user
// (launch.json, userControls.json): pretty-printed with 4 spaces per level,
// floats as "%g", the whole text saved through a temporary file and a rename.
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "tavik/core/types.h"

namespace tavik {

class JsonWriter {
public:
    JsonWriter() : m_writer(m_buffer) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void StartObject() { m_writer.StartObject(); }
    void EndObject() { m_writer.EndObject(); }
    void StartArray() { m_writer.StartArray(); }
    void EndArray() { m_writer.EndArray(); }
    void Key(const char* name) { m_writer.Key(name); }
    void String(const char* text) { m_writer.String(text ? text : ""); }
    void Int(s64 value) { m_writer.Int64(value); }
    void Bool(bool value) { m_writer.Bool(value); }
    // "%g" (1.0 is written 1); a value that is not finite is written as fallback.
    void Float(float value, float fallback = 0.0f);

    const char* Text() const { return m_buffer.GetString(); }
    u64 Size() const { return m_buffer.GetSize(); }
    // Replaces path with the text; false with *error, the old file kept.
    bool Save(const char* path, s32* error) const;

private:
    rapidjson::StringBuffer m_buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> m_writer;
};

}  // namespace tavik
