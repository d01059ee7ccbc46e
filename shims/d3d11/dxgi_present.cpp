// What Present does with the back buffer's pixels: the GL back end shows
// them in the engine's window, and either back end writes one frame as a
// PNG file when asked (d3d11shim::WriteNextFrame, or the developer setting
// TAVIK_SCREENSHOT=N: the process's Nth present, as "screenshot.png" in the
// user folder; N,M,...: each of those presents, as "screenshot_N.png").
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/os/os_file.h"
#include "d3d11/d3d11.h"
#include "d3d11/d3d11_gl.h"
#include "d3d11/d3d11_resources.h"
#include "tavik/core/log.h"

namespace d3d11shim {
namespace {

// Guards the variables below. ShowFrame copies what it needs under this lock and lets go of it
// before it draws, encodes or writes, so a slow disk does not hold up WriteNextFrame or
// SetFrameSink. A present that has already copied the old sink still calls it after SetFrameSink
// returns.
std::mutex s_frameLock;
std::string s_framePath;       // the next presented frame's file; empty: none asked
std::uint64_t s_presents = 0;  // every swap chain's, under the lock
FrameSink s_sink;
// Set even when the variable is absent or refused, so a bad value is warned about once and not at
// every present.
bool s_settingRead = false;      // TAVIK_SCREENSHOT once read
std::vector<UINT> s_settingFrames;  // its presents, increasing

// NaN shows as black, infinities as the ends.
unsigned Byte(float v) { return !(v > 0) ? 0u : v >= 1 ? 255u : unsigned(std::lround(v * 255.f)); }

}  // namespace

// Gives the frame as 0x00RRGGBB values, rows top to bottom in storage order with no gaps, alpha
// dropped. sRGB formats are copied as stored, without conversion. On false, width and height are
// untouched but pixels may already be resized and partly meaningless.
bool FramePixels(const ID3D11Texture2D* buffer, std::vector<std::uint32_t>* pixels, UINT* width, UINT* height) {
    const detail::TextureStorage* t = detail::Storage(buffer);
    // Kept by the thread: a frame's bytes every present, allocated once.
    thread_local std::vector<unsigned char> bytes;
    if (!t || !pixels || !ReadSubresource(buffer, 0, 0, &bytes, nullptr)) return false;
    const UINT w = t->width, h = t->height;
    pixels->assign(std::size_t(w) * h, 0);
    for (std::size_t i = 0; i < pixels->size(); ++i) {
        const unsigned char* p = bytes.data() + i * t->info->blockBytes;
        std::uint32_t r = 0, g = 0, b = 0;
        switch (t->format) {
            case DXGI_FORMAT_R8G8B8A8_UNORM:
            case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
                r = p[0], g = p[1], b = p[2];
                break;
            case DXGI_FORMAT_B8G8R8A8_UNORM:
            case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
                r = p[2], g = p[1], b = p[0];
                break;
            // Red is in the lowest ten bits. Dropping two bits keeps the top eight of each
            // channel: 1023 becomes 255, 512 becomes 128.
            case DXGI_FORMAT_R10G10B10A2_UNORM: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                r = (v & 0x3FF) >> 2, g = ((v >> 10) & 0x3FF) >> 2, b = ((v >> 20) & 0x3FF) >> 2;
                break;
            }
            // Only the first three halves are read. Byte clamps them, so 2.0 gives 255 and 0.5
            // gives 128.
            case DXGI_FORMAT_R16G16B16A16_FLOAT: {
                std::uint16_t c[3];
                std::memcpy(c, p, sizeof(c));
                r = Byte(detail::HalfToFloat(c[0])), g = Byte(detail::HalfToFloat(c[1])), b = Byte(detail::HalfToFloat(c[2]));
                break;
            }
            default:
                return false;
        }
        (*pixels)[i] = (r << 16) | (g << 8) | b;
    }
    *width = w;
    *height = h;
    return true;
}

// libpng's simplified writer keeps its error jumps inside libpng itself.
bool EncodePng(const std::vector<std::uint32_t>& pixels, UINT width, UINT height, std::vector<unsigned char>* png) {
    // The count must match exactly, because libpng reads width * height pixels from the buffer
    // built here, whatever its real size.
    if (!png || !width || !height || pixels.size() != std::size_t(width) * height) return false;
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = (pixels[i] >> 16) & 0xFF, rgb[i * 3 + 1] = (pixels[i] >> 8) & 0xFF,
                rgb[i * 3 + 2] = pixels[i] & 0xFF;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null target libpng only works out the size; the second call writes into a buffer of
    // that size. The row stride of 0 means rows packed without gaps, as rgb is.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return false;
    png->resize(size);
    const bool ok = png_image_write_to_memory(&image, png->data(), &size, 0, rgb.data(), 0, nullptr);
    png->resize(size);
    png_image_free(&image);
    return ok;
}

// Takes "12,40" and refuses "", "0", "5,5", "9,3" and "3,". The result is built aside, so frames
// keeps its old content when the text is refused.
bool ParseScreenshotSetting(const char* text, std::vector<UINT>* frames) {
    if (!text || !frames) return false;
    std::vector<UINT> got;
    const char* c = text;
    for (;;) {
        std::uint64_t n = 0;
        const char* first = c;
        for (; *c >= '0' && *c <= '9'; ++c) {
            n = n * 10 + std::uint64_t(*c - '0');
            // Tested after each digit, so a very long number is refused before n can overflow.
            if (n > kMaxScreenshotFrame) return false;
        }
        if (c == first || n == 0 || (!got.empty() && n <= got.back()) || got.size() == kMaxScreenshots) return false;
        got.push_back(UINT(n));
        if (!*c) break;
        // After a comma the loop expects another number; a trailing comma therefore fails the
        // empty-item test above.
        if (*c++ != ',') return false;
    }
    *frames = std::move(got);
    return true;
}

namespace {
// TAVIK_SCREENSHOT, read once; under the lock.
void ReadScreenshotSetting() {
    if (s_settingRead) return;
    s_settingRead = true;
    const char* text = std::getenv("TAVIK_SCREENSHOT");
    if (text && !ParseScreenshotSetting(text, &s_settingFrames))
        tqLogWarn("D3D11",
                  "TAVIK_SCREENSHOT is \"%s\", not increasing frame numbers from 1 (at most %u, "
                  "comma-separated): no screenshot",
                  text, unsigned(kMaxScreenshots));
}
}  // namespace

// The setting's list is never emptied, so once it names a frame this stays true. A path from
// WriteNextFrame counts only until the next present takes it.
bool ScreenshotsAsked() {
    std::lock_guard<std::mutex> lock(s_frameLock);
    ReadScreenshotSetting();
    return !s_settingFrames.empty() || !s_framePath.empty();
}

void SetFrameSink(const FrameSink& sink) {
    std::lock_guard<std::mutex> lock(s_frameLock);
    s_sink = sink;
}

// One request is held at a time: a second call before the next present replaces the first, and an
// empty path withdraws it.
void WriteNextFrame(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_frameLock);
    s_framePath = path;
}

namespace {

// The frame into the window's buffer: from its GPU copy where it was drawn
// there, else from its bytes.
void ShowInWindow(ID3D11Texture2D* buffer, void* window, const FrameSink& sink) {
    detail::DrainAll();
    detail::TextureStorage* t = detail::Storage(buffer);
    if (!t) return;
    int stride = 0;
    std::uint32_t* pixels = sink.buffer(window, int(t->width), int(t->height), &stride);
    // The stride counts pixels, not bytes. One smaller than the width would make rows overlap.
    if (!pixels || stride < int(t->width)) return;
    if (!detail::GlFrameInto(*t, pixels, stride)) {
        thread_local std::vector<std::uint32_t> converted;
        UINT width = 0, height = 0;
        if (!FramePixels(buffer, &converted, &width, &height)) return;
        // Copied row by row because the window's rows may be longer: with width 1280 and stride
        // 1344, row 2 starts at pixel 2688 there but at 2560 in converted.
        for (UINT y = 0; y < height; ++y)
            std::memcpy(pixels + std::size_t(y) * std::size_t(stride), converted.data() + std::size_t(y) * width,
                        std::size_t(width) * 4);
    }
    sink.show(window);
}

}  // namespace

namespace detail {
void ShowFrame(ID3D11Texture2D* buffer, void* window, bool toWindow) {
    std::string path;
    FrameSink sink;
    {
        std::lock_guard<std::mutex> lock(s_frameLock);
        // The swap also empties the request, so one call to WriteNextFrame gives one file.
        path.swap(s_framePath);
        sink = s_sink;
        ReadScreenshotSetting();
        // Raised before the comparison, so the first present is number 1, the lowest the setting
        // accepts.
        ++s_presents;
        for (const UINT frame : s_settingFrames) {
            // A path from WriteNextFrame wins: if the setting names the same present, its own file
            // is not written, then or later.
            if (frame != s_presents || !path.empty()) continue;
            char folder[tavik::kUserFolderMax];
            tavik::GetUserFolder(folder);
            path = std::string(folder) +
                   (s_settingFrames.size() == 1 ? std::string("screenshot") : "screenshot_" + std::to_string(frame)) +
                   ".png";
        }
    }
    if (toWindow && window && sink.buffer && sink.show) ShowInWindow(buffer, window, sink);
    if (path.empty()) return;
    thread_local std::vector<std::uint32_t> pixels;  // as the bytes
    UINT width = 0, height = 0;
    if (!FramePixels(buffer, &pixels, &width, &height)) return;
    std::vector<unsigned char> png;
    tavik::s32 error = 0;
    // The error number comes from the file write alone; when encoding fails the write is not tried
    // and the log shows error 0.
    if (!EncodePng(pixels, width, height, &png) ||
        !tavik::os::WriteFileReplacing(path.c_str(), png.data(), png.size(), &error))
        tqLogError("D3D11", "Cannot write the frame to %s (error %d)", path.c_str(), int(error));
    else
        tqLogInfo("D3D11", "Wrote the frame to %s", path.c_str());
}
}  // namespace detail

}  // namespace d3d11shim
