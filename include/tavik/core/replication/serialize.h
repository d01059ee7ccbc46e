#pragma once
// Reflected objects as bit images, driven only by their type records
// (tavik/core/bind.h): members in declaration order, each element in the
// member's declared bit count, no names, types or lengths of fixed data.
//
//   SerializeObject / DeserializeObject / SkipSerializedObject: members only.
//   ...Framed: between the "OBJECT!!" and "ENDOBJCT" markers.
//   WriteSerializedObjectDiff: the difference of two images of one type, read
//   in step; ApplySerializedObjectDiff patches an object holding the old one.
//
// Images and diffs are outside data: every count, length and marker read is
// checked, and the only failure result is the streams' `error` flag, which
// callers test after a call (then discard the stream or the object). Broken
// type records are reported as assertions and their members skipped.
//
// Single-threaded per call: the streams, the object and the scope belong to
// the calling thread; type records are read-only.
#include "tavik/core/bind.h"
#include "tavik/core/replication/bitstream.h"

namespace tavik {

class Scope;

constexpr u64 kObjectBeginMarker = 0x21215443454A424Full;  // "OBJECT!!" read as a little-endian u64
constexpr u64 kObjectEndMarker = 0x54434A424F444E45ull;    // "ENDOBJCT"

void SerializeObject(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);
// While one lives on a thread, that thread's reads leave a quantised member
// whose value already writes the bits read as it is: a state that a stream
// was written from reads that stream back unchanged, at full precision.
class KeepMatchingValues {
public:
    KeepMatchingValues();
    ~KeepMatchingValues();
    KeepMatchingValues(const KeepMatchingValues&) = delete;
    KeepMatchingValues& operator=(const KeepMatchingValues&) = delete;
    static bool Active();

private:
    bool m_previous;
};
void DeserializeObject(BitStream<0>& stream, void* object, const bind::TypeBinding& type);
void SkipSerializedObject(BitStream<0>& stream, const bind::TypeBinding& type);
// Reads two images in step and flags x at every difference; returns true
// (the result is x's `error`).
bool ValidateSerializedObject(Scope& scope, BitStream<0>& x, BitStream<0>& y, const bind::TypeBinding& type);

// The type's serializeCustom writer, when set, writes the whole framed image.
void SerializeObjectFramed(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);
void DeserializeObjectFramed(BitStream<0>& stream, void* object, const bind::TypeBinding& type);
void SkipSerializedObjectFramed(BitStream<0>& stream, const bind::TypeBinding& type);
bool ValidateSerializedObjectFramed(Scope& scope, BitStream<0>& x, BitStream<0>& y, const bind::TypeBinding& type);

// The framed image of a default-constructed object, in words from the scope;
// bytesOut is the buffer's size. Null (bytesOut 0) when it could not be written.
u64* GetDefaultSerializedObject(Scope& scope, const bind::TypeBinding& type, u32& bytesOut);

// Writes the diff of images a (old) and b (new) into out; true when they differ.
bool WriteSerializedObjectDiff(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b,
                               const bind::TypeBinding& type);
bool WriteSerializedObjectDiffFramed(Scope& scope, BitStream<1>& out, BitStream<0>& a, BitStream<0>& b,
                                     const bind::TypeBinding& type);
void ApplySerializedObjectDiff(Scope& scope, BitStream<0>& in, void* object, const bind::TypeBinding& type);
void ApplySerializedObjectDiffFramed(Scope& scope, BitStream<0>& in, void* object, const bind::TypeBinding& type);

}  // namespace tavik
