#pragma once
// A text a frame record points at, copied into the frame scope: the record
// owns no heap string, so filling it each frame takes nothing from the heap.

namespace tavik {

struct FrameText {
    FrameText() = default;
    FrameText(const char* t) : text(t ? t : "") {}  // NOLINT: read as a string
    const char* c_str() const { return text; }
    const char* text = "";
};

}  // namespace tavik
