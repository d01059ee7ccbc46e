/*
 * Holds the format rows in one macro and expands them wherever a list of formats is needed, so the
 * enum and the lookup table cannot drift apart. The enum here takes only the name and value of a
 * row; the table in the source file takes every column and becomes an array of FormatInfo. Callers
 * then ask for a record by value or walk the whole array. A new row must go in at its place by
 * value, because the lookup is a binary search and the build stops on rows out of order.
 */
#pragma once
// The kit's pixel formats and what the stand-in knows of each: size,
// block, typeless family and channels. Every check of a format (texture
// creation, views, swap chains) reads this one table.
typedef unsigned int UINT;

// name, value, bits per pixel, typeless family (_ = none),
// channels, flags. Compressed formats give the bits per pixel of a 4x4 block.
#define DXGI_FORMAT_TABLE(X)                                                 \
    X(R32G32B32A32_TYPELESS, 1, 128, R32G32B32A32_TYPELESS, 4, kTypeless)    \
    X(R32G32B32A32_FLOAT, 2, 128, R32G32B32A32_TYPELESS, 4, kFloat)          \
    X(R32G32B32A32_UINT, 3, 128, R32G32B32A32_TYPELESS, 4, 0)                \
    X(R32G32B32A32_SINT, 4, 128, R32G32B32A32_TYPELESS, 4, 0)                \
    X(R32G32B32_TYPELESS, 5, 96, R32G32B32_TYPELESS, 3, kTypeless)           \
    X(R32G32B32_FLOAT, 6, 96, R32G32B32_TYPELESS, 3, kFloat)                 \
    X(R32G32B32_UINT, 7, 96, R32G32B32_TYPELESS, 3, 0)                       \
    X(R32G32B32_SINT, 8, 96, R32G32B32_TYPELESS, 3, 0)                       \
    X(R16G16B16A16_TYPELESS, 9, 64, R16G16B16A16_TYPELESS, 4, kTypeless)     \
    X(R16G16B16A16_FLOAT, 10, 64, R16G16B16A16_TYPELESS, 4, kFloat)          \
    X(R16G16B16A16_UNORM, 11, 64, R16G16B16A16_TYPELESS, 4, 0)               \
    X(R16G16B16A16_UINT, 12, 64, R16G16B16A16_TYPELESS, 4, 0)                \
    X(R16G16B16A16_SNORM, 13, 64, R16G16B16A16_TYPELESS, 4, 0)               \
    X(R16G16B16A16_SINT, 14, 64, R16G16B16A16_TYPELESS, 4, 0)                \
    X(R32G32_TYPELESS, 15, 64, R32G32_TYPELESS, 2, kTypeless)                \
    X(R32G32_FLOAT, 16, 64, R32G32_TYPELESS, 2, kFloat)                      \
    X(R32G32_UINT, 17, 64, R32G32_TYPELESS, 2, 0)                            \
    X(R32G32_SINT, 18, 64, R32G32_TYPELESS, 2, 0)                            \
    X(R32G8X24_TYPELESS, 19, 64, R32G8X24_TYPELESS, 2, kTypeless)            \
    X(D32_FLOAT_S8X24_UINT, 20, 64, R32G8X24_TYPELESS, 2, kDepth | kStencil) \
    X(R32_FLOAT_X8X24_TYPELESS, 21, 64, R32G8X24_TYPELESS, 1, kFloat)        \
    X(X32_TYPELESS_G8X24_UINT, 22, 64, R32G8X24_TYPELESS, 1, 0)              \
    X(R10G10B10A2_TYPELESS, 23, 32, R10G10B10A2_TYPELESS, 4, kTypeless)      \
    X(R10G10B10A2_UNORM, 24, 32, R10G10B10A2_TYPELESS, 4, 0)                 \
    X(R10G10B10A2_UINT, 25, 32, R10G10B10A2_TYPELESS, 4, 0)                  \
    X(R11G11B10_FLOAT, 26, 32, _, 3, kFloat)                                 \
    X(R8G8B8A8_TYPELESS, 27, 32, R8G8B8A8_TYPELESS, 4, kTypeless)            \
    X(R8G8B8A8_UNORM, 28, 32, R8G8B8A8_TYPELESS, 4, 0)                       \
    X(R8G8B8A8_UNORM_SRGB, 29, 32, R8G8B8A8_TYPELESS, 4, kSrgb)              \
    X(R8G8B8A8_UINT, 30, 32, R8G8B8A8_TYPELESS, 4, 0)                        \
    X(R8G8B8A8_SNORM, 31, 32, R8G8B8A8_TYPELESS, 4, 0)                       \
    X(R8G8B8A8_SINT, 32, 32, R8G8B8A8_TYPELESS, 4, 0)                        \
    X(R16G16_TYPELESS, 33, 32, R16G16_TYPELESS, 2, kTypeless)                \
    X(R16G16_FLOAT, 34, 32, R16G16_TYPELESS, 2, kFloat)                      \
    X(R16G16_UNORM, 35, 32, R16G16_TYPELESS, 2, 0)                           \
    X(R16G16_UINT, 36, 32, R16G16_TYPELESS, 2, 0)                            \
    X(R16G16_SNORM, 37, 32, R16G16_TYPELESS, 2, 0)                           \
    X(R16G16_SINT, 38, 32, R16G16_TYPELESS, 2, 0)                            \
    X(R32_TYPELESS, 39, 32, R32_TYPELESS, 1, kTypeless)                      \
    X(D32_FLOAT, 40, 32, R32_TYPELESS, 1, kDepth | kFloat)                   \
    X(R32_FLOAT, 41, 32, R32_TYPELESS, 1, kFloat)                            \
    X(R32_UINT, 42, 32, R32_TYPELESS, 1, 0)                                  \
    X(R32_SINT, 43, 32, R32_TYPELESS, 1, 0)                                  \
    X(R24G8_TYPELESS, 44, 32, R24G8_TYPELESS, 2, kTypeless)                  \
    X(D24_UNORM_S8_UINT, 45, 32, R24G8_TYPELESS, 2, kDepth | kStencil)       \
    X(R24_UNORM_X8_TYPELESS, 46, 32, R24G8_TYPELESS, 1, 0)                   \
    X(X24_TYPELESS_G8_UINT, 47, 32, R24G8_TYPELESS, 1, 0)                    \
    X(R8G8_TYPELESS, 48, 16, R8G8_TYPELESS, 2, kTypeless)                    \
    X(R8G8_UNORM, 49, 16, R8G8_TYPELESS, 2, 0)                               \
    X(R8G8_UINT, 50, 16, R8G8_TYPELESS, 2, 0)                                \
    X(R8G8_SNORM, 51, 16, R8G8_TYPELESS, 2, 0)                               \
    X(R8G8_SINT, 52, 16, R8G8_TYPELESS, 2, 0)                                \
    X(R16_TYPELESS, 53, 16, R16_TYPELESS, 1, kTypeless)                      \
    X(R16_FLOAT, 54, 16, R16_TYPELESS, 1, kFloat)                            \
    X(D16_UNORM, 55, 16, R16_TYPELESS, 1, kDepth)                            \
    X(R16_UNORM, 56, 16, R16_TYPELESS, 1, 0)                                 \
    X(R16_UINT, 57, 16, R16_TYPELESS, 1, 0)                                  \
    X(R16_SNORM, 58, 16, R16_TYPELESS, 1, 0)                                 \
    X(R16_SINT, 59, 16, R16_TYPELESS, 1, 0)                                  \
    X(R8_TYPELESS, 60, 8, R8_TYPELESS, 1, kTypeless)                         \
    X(R8_UNORM, 61, 8, R8_TYPELESS, 1, 0)                                    \
    X(R8_UINT, 62, 8, R8_TYPELESS, 1, 0)                                     \
    X(R8_SNORM, 63, 8, R8_TYPELESS, 1, 0)                                    \
    X(R8_SINT, 64, 8, R8_TYPELESS, 1, 0)                                     \
    X(A8_UNORM, 65, 8, _, 1, 0)                                              \
    X(R9G9B9E5_SHAREDEXP, 67, 32, _, 3, kFloat)                              \
    X(BC1_TYPELESS, 70, 4, BC1_TYPELESS, 4, kTypeless | kCompressed)         \
    X(BC1_UNORM, 71, 4, BC1_TYPELESS, 4, kCompressed)                        \
    X(BC1_UNORM_SRGB, 72, 4, BC1_TYPELESS, 4, kCompressed | kSrgb)           \
    X(BC2_TYPELESS, 73, 8, BC2_TYPELESS, 4, kTypeless | kCompressed)         \
    X(BC2_UNORM, 74, 8, BC2_TYPELESS, 4, kCompressed)                        \
    X(BC2_UNORM_SRGB, 75, 8, BC2_TYPELESS, 4, kCompressed | kSrgb)           \
    X(BC3_TYPELESS, 76, 8, BC3_TYPELESS, 4, kTypeless | kCompressed)         \
    X(BC3_UNORM, 77, 8, BC3_TYPELESS, 4, kCompressed)                        \
    X(BC3_UNORM_SRGB, 78, 8, BC3_TYPELESS, 4, kCompressed | kSrgb)           \
    X(BC4_TYPELESS, 79, 4, BC4_TYPELESS, 1, kTypeless | kCompressed)         \
    X(BC4_UNORM, 80, 4, BC4_TYPELESS, 1, kCompressed)                        \
    X(BC4_SNORM, 81, 4, BC4_TYPELESS, 1, kCompressed)                        \
    X(BC5_TYPELESS, 82, 8, BC5_TYPELESS, 2, kTypeless | kCompressed)         \
    X(BC5_UNORM, 83, 8, BC5_TYPELESS, 2, kCompressed)                        \
    X(BC5_SNORM, 84, 8, BC5_TYPELESS, 2, kCompressed)                        \
    X(B5G6R5_UNORM, 85, 16, _, 3, 0)                                         \
    X(B5G5R5A1_UNORM, 86, 16, _, 4, 0)                                       \
    X(B8G8R8A8_UNORM, 87, 32, B8G8R8A8_TYPELESS, 4, 0)                       \
    X(B8G8R8X8_UNORM, 88, 32, B8G8R8X8_TYPELESS, 3, 0)                       \
    X(R10G10B10_XR_BIAS_A2_UNORM, 89, 32, _, 4, 0)                           \
    X(B8G8R8A8_TYPELESS, 90, 32, B8G8R8A8_TYPELESS, 4, kTypeless)            \
    X(B8G8R8A8_UNORM_SRGB, 91, 32, B8G8R8A8_TYPELESS, 4, kSrgb)              \
    X(B8G8R8X8_TYPELESS, 92, 32, B8G8R8X8_TYPELESS, 3, kTypeless)            \
    X(B8G8R8X8_UNORM_SRGB, 93, 32, B8G8R8X8_TYPELESS, 3, kSrgb)              \
    X(BC6H_TYPELESS, 94, 8, BC6H_TYPELESS, 3, kTypeless | kCompressed)       \
    X(BC6H_UF16, 95, 8, BC6H_TYPELESS, 3, kCompressed | kFloat)              \
    X(BC6H_SF16, 96, 8, BC6H_TYPELESS, 3, kCompressed | kFloat)              \
    X(BC7_TYPELESS, 97, 8, BC7_TYPELESS, 4, kTypeless | kCompressed)         \
    X(BC7_UNORM, 98, 8, BC7_TYPELESS, 4, kCompressed)                        \
    X(BC7_UNORM_SRGB, 99, 8, BC7_TYPELESS, 4, kCompressed | kSrgb)           \
    X(B4G4R4A4_UNORM, 115, 16, _, 4, 0)

// The fixed underlying type lets a variable hold any UINT, including numbers with no row such as
// 66 or 100, so a value from a caller can be passed to FindFormat and turned away there.
enum DXGI_FORMAT : UINT {
    // Has no row in the table, so FindFormat returns null for it. It also stands for a missing
    // family in FormatInfo.
    DXGI_FORMAT_UNKNOWN = 0,
// Drops the family and flags columns unread. That is why the enum can stand outside the namespace
// and ahead of FormatFlags, and why a family of _ needs no enumerator here.
#define DXGI_FORMAT_ENUM(name, value, bits, family, channels, flags) DXGI_FORMAT_##name = value,
    DXGI_FORMAT_TABLE(DXGI_FORMAT_ENUM)
#undef DXGI_FORMAT_ENUM
};

namespace d3d11shim {

// Bits that can be combined in a row's last column. The rows write the names without a namespace,
// so an expansion that uses this column has to sit where d3d11shim's names are visible.
enum FormatFlags : UINT {
    // Set exactly on the rows that are their own family. R24_UNORM_X8_TYPELESS and the other
    // partial views of depth formats lack it in spite of their names, so test the flag and not the
    // name.
    kTypeless = 0x1,
    // Decides how the bits column becomes blockBytes and blockSize, so a block format without it
    // would get the sizes of single pixels.
    kCompressed = 0x2,  // 4x4 blocks
    // On the four D formats only; the typeless and colour members of the same families do not
    // carry it.
    kDepth = 0x4,
    // Appears only together with kDepth, on D24_UNORM_S8_UINT and D32_FLOAT_S8X24_UINT.
    kStencil = 0x8,
    // Each format with this flag has a linear twin in the same family, as R8G8B8A8_UNORM_SRGB has
    // R8G8B8A8_UNORM.
    kSrgb = 0x10,
    // Can join other flags: D32_FLOAT has it with kDepth, and BC6H_UF16 with kCompressed.
    kFloat = 0x20,
};

// One row of the table in usable form. The array is filled by position, so the order of these
// fields must match the initialiser in the source file; swapping two UINT fields would still
// compile and give wrong sizes.
struct FormatInfo {
    DXGI_FORMAT format;
    const char* name;      // "DXGI_FORMAT_R8G8B8A8_UNORM"
    // Includes padding bits, so B8G8R8X8_UNORM has 32. For compressed formats it is an average
    // over the block: 4 for BC1, whose 16 pixels share 64 bits.
    UINT bits;             // per pixel
    // The unit for sizes in memory. A BC1 row 10 pixels wide rounds up to 3 blocks of 8 bytes, 24
    // bytes; the same row in R8G8B8A8_UNORM is 10 * 4 = 40.
    UINT blockBytes;       // bytes of one pixel, or of one 4x4 block when compressed
    // Width and height are divided by this, rounding up, to count blocks; at 1 the same sum works
    // for plain formats.
    UINT blockSize;        // pixels along each side of a block: 1 or 4
    // Two formats with the same value here belong together, such as R32_FLOAT and D32_FLOAT under
    // R32_TYPELESS. UNKNOWN must not be compared this way: R11G11B10_FLOAT and B5G6R5_UNORM both
    // have it and are unrelated.
    DXGI_FORMAT typeless;  // the family's typeless member; UNKNOWN when the format has none
    // Counts what the format carries and not its padding: B8G8R8X8_UNORM has 3, and
    // R24_UNORM_X8_TYPELESS has 1 where D24_UNORM_S8_UINT has 2.
    UINT channels;
    // Kept as UINT because combining two enumerators with | gives an integer, which would not
    // convert back to the enum without a cast.
    UINT flags;  // FormatFlags
};

// Null for UNKNOWN and every value the stand-in does not know.
const FormatInfo* FindFormat(DXGI_FORMAT format);
// Every known format, in value order.
const FormatInfo* Formats(UINT* count);

}  // namespace d3d11shim
