#pragma once
// The ".sfmt" stream-format pack: two blobs, little-endian.
//
// Blob 0, kept while the pack is loaded:
//   0  self-relative offset of the format name hashes (u32 each, ascending)
//   4  u32 format count
//   8  per format, a self-relative offset of its record:
//        0  u16 vertex-format count n
//        2  u8 first stream count, u8 second stream count
//        4  self-relative offset of n 8-byte input-layout slots (zero in the file)
//        8  reserved
//       12  u32 offset in blob 1 of the format's layout table
//       16  self-relative offset of n string references: the vertex-format names
//       20  n u32 hashes of the vertex-format names
// Blob 1, read only while the pack is acquired (offsets from its start):
//   0  u32 offset of the string patches: u32 string count, that many string
//      references, then u32 patch count and {u32 destination, u32 string} items
//      that put a string's address into an input element's semantic name
//   a layout table: per vertex format the u32 offset of
//      {u32 descriptor offset, u32 fake vertex shader offset}
//   a descriptor: u32 element count, then the 32-byte input elements of a
//      64-bit process (at offsets 4 mod 8)
//   a fake vertex shader: u32 length, then bytecode whose inputs are the
//      vertex format's
#include "tavik/core/types.h"

namespace tavik::gx::sfmt {

inline constexpr u32 kMinBlobSize = 8;
inline constexpr u32 kFormatRecordSize = 20;  // before the n hashes
inline constexpr u32 kLayoutSlotSize = 8;
inline constexpr u32 kInputElementSize = 32;
inline constexpr u32 kMaxElements = 32;
inline constexpr u32 kPatchItemSize = 8;
inline constexpr u32 kMaxPacks = 7;  // 3 bits of a stream-format id

}  // namespace tavik::gx::sfmt
