#pragma once
// The picture formats behind DecodeMarkupImage, one reader each: PNG through
// libpng, JPEG through libjpeg-turbo (both made for untrusted files) and TGA,
// which has no library of its own, read here. Every reader checks its bytes,
// passes the size gate before it allocates a pixel, and says why it refused.
#include "tavik/core/types.h"

namespace tavik::markup_image {

// Our own reasons for refusing a picture (the libraries give theirs).
#define TQ_MARKUP_IMAGE_FAULTS(X)                                              \
    X(NotAPicture, "not a PNG, JPEG or TGA file")                              \
    X(TooLong, "the file is over 2 GiB")                                       \
    X(NoPixels, "its header claims no pixels")                                 \
    X(NoMemory, "no memory for its pixels")                                    \
    X(JpegScans, "more scans than a picture needs")                            \
    X(JpegShape, "decodes to another size or layout than its header claims")   \
    X(TgaHeader, "the file ends inside its header")                            \
    X(TgaDepth, "only 8-bit grey and 24- or 32-bit colour pixels are read")    \
    X(TgaPixels, "the file ends inside its pixels")                            \
    X(TgaRun, "a run goes past the last pixel")

enum class Fault : u8 {
#define TQ_FAULT_ENUM(name, text) name,
    TQ_MARKUP_IMAGE_FAULTS(TQ_FAULT_ENUM)
#undef TQ_FAULT_ENUM
};
const char* FaultText(Fault fault);

struct Request {
    const u8* bytes;  // in: the whole file
    u64 size;         // in
    u32 maxSide;      // in: the size gate
    u64 maxPixels;    // in
    bool headerOnly;  // in: only width and height are wanted
};

struct Picture {
    u8* pixels;        // out: RGBA8, rows top to bottom, std::malloc'd; null unless read whole
    u32 width;         // out: as the header claims
    u32 height;        // out
    bool overGate;     // out: refused by the size gate
    char reason[200];  // out: why it was refused (libjpeg's messages fit in 200)
};

// True when the claimed size passes request's gate; otherwise marks picture.
bool PassesGate(const Request& request, Picture& picture);
// Writes the reason and returns false, so a reader can `return Refuse(...)`.
bool Refuse(Picture& picture, const char* reason);
inline bool Refuse(Picture& picture, Fault fault) { return Refuse(picture, FaultText(fault)); }

// TGA has no signature: bytes are taken for one when the header's fields are.
bool LooksLikeTga(const u8* bytes, u64 size);

// Each reads request into picture; false, with picture.reason, on refusal.
bool ReadPng(const Request& request, Picture& picture);
bool ReadJpeg(const Request& request, Picture& picture);
bool ReadTga(const Request& request, Picture& picture);

}  // namespace tavik::markup_image
