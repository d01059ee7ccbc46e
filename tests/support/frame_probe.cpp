// Reads a PNG frame and prints the properties the program's picture tests
// check, one "name value..." line each, so a test script can judge a frame
// without comparing bytes (Mesa versions round differently):
//   size W H
//   lit F            share of pixels brighter than near-black
//   rows A B R G B   mean colour of the rows from A to B (fractions of the height)
//   edges L:R:T:B F  share of the box's side-by-side pixel pairs whose
//                    brightness jumps by more than a text stroke's edge does
//                    over its background (box edges in fractions of the
//                    width and height): text is dense with such jumps, the
//                    scene's smooth faces have few
//   tone L:R:T:B M S mean and standard deviation of the box's brightness
//                    (0 to 255): a textured surface varies where a flat
//                    colour does not, a shaded one is darker
//   specks L:R:T:B F with specks:L:R:T:B, the share of the box's pixels that
//                    are near-black between lit ones to the left and right:
//                    the dotted pattern of what fades as a share of its
//                    pixels (a tyre print), which shadows, tyres and other
//                    dark surfaces, a few pixels wide, do not make
//   differ bright D  with against:OTHER (a frame of the same size): the
//   differ edges D   mean difference (0 to 255 a channel) from OTHER over the
//   differ rest D    pixels bright in either frame, over the pixels of either
//                    frame's brightness jumps, and over all others, with
//                    "share ... F" lines giving each class's share;
//   lifted S         off those jumps, the mean of this frame's brightness
//                    less OTHER's (signed), and the share of pixels darker
//   darkened F       than OTHER's by more than two runs of one view differ:
//                    a glow added to a view lifts it and darkens nothing,
//                    anti-aliasing moves only its jumps
// Usage: frame_probe FILE [A:B | L:R:T:B | tone:L:R:T:B | specks:L:R:T:B | against:OTHER ...]
#include <png.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kJump = 96;     // summed over the three channels
constexpr int kBright = 540;  // summed: a lit sky or a light, not a lit face
constexpr int kDarker = 36;   // summed: beyond the noise of two runs' frames
constexpr int kSpeck = 90;    // summed: near-black
constexpr int kSpeckLit = 180;  // summed: a lit surface around a speck

// The file's pixels as RGB bytes; false (said on stderr) when unreadable.
bool ReadRgb(const char* path, std::vector<unsigned char>* rgb, unsigned* w, unsigned* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "frame_probe: %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (image.width == 0 || image.height == 0 ||
        !png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        std::fprintf(stderr, "frame_probe: %s: %s\n", path, image.message);
        png_image_free(&image);
        return false;
    }
    *w = image.width;
    *h = image.height;
    return true;
}

// Marks both pixels of every side-by-side or stacked pair whose brightness
// jumps, and every bright pixel, of one frame.
void MarkClasses(const std::vector<unsigned char>& rgb, unsigned w, unsigned h, std::vector<bool>& edge,
                 std::vector<bool>& bright) {
    auto at = [&](std::size_t i) { return int(rgb[3 * i]) + int(rgb[3 * i + 1]) + int(rgb[3 * i + 2]); };
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (at(i) >= kBright) bright[i] = true;
            if (x + 1 < w && std::abs(at(i + 1) - at(i)) > kJump) edge[i] = edge[i + 1] = true;
            if (y + 1 < h && std::abs(at(i + w) - at(i)) > kJump) edge[i] = edge[i + w] = true;
        }
}

// The "differ" and "share" lines of against:OTHER; false when OTHER cannot
// be read or has another size.
bool Differ(const std::vector<unsigned char>& rgb, unsigned w, unsigned h, const char* otherPath) {
    std::vector<unsigned char> other;
    unsigned ow = 0, oh = 0;
    if (!ReadRgb(otherPath, &other, &ow, &oh)) return false;
    if (ow != w || oh != h) {
        std::fprintf(stderr, "frame_probe: %s is %ux%u, not %ux%u\n", otherPath, ow, oh, w, h);
        return false;
    }
    const std::size_t n = std::size_t(w) * h;
    std::vector<bool> edge(n, false), bright(n, false);
    MarkClasses(rgb, w, h, edge, bright);
    MarkClasses(other, w, h, edge, bright);
    const char* const names[3] = {"bright", "edges", "rest"};
    double sum[3] = {}, count[3] = {}, lift = 0, smooth = 0, darker = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int c = bright[i] ? 0 : edge[i] ? 1 : 2;
        int signedSum = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = int(rgb[3 * i + k]) - int(other[3 * i + k]);
            sum[c] += std::abs(d) / 3.0;
            signedSum += d;
        }
        ++count[c];
        if (edge[i]) continue;
        ++smooth;
        lift += signedSum / 3.0;
        if (signedSum < -kDarker) ++darker;
    }
    for (int c = 0; c < 3; ++c) std::printf("share %s %.4f\n", names[c], count[c] / double(n));
    for (int c = 0; c < 3; ++c) std::printf("differ %s %.2f\n", names[c], count[c] ? sum[c] / count[c] : 0.0);
    // Off the edges: the mean lift, signed, and the share darker than OTHER.
    std::printf("lifted %.2f\n", smooth ? lift / smooth : 0.0);
    std::printf("darkened %.4f\n", smooth ? darker / smooth : 0.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_probe FILE [FROM:TO ...]\n");
        return 2;
    }
    std::vector<unsigned char> rgb;
    unsigned w = 0, h = 0;
    if (!ReadRgb(argv[1], &rgb, &w, &h)) return 1;
    std::printf("size %u %u\n", w, h);
    std::size_t lit = 0;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        if (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2] > 24) ++lit;
    std::printf("lit %.4f\n", double(lit) / (double(w) * h));
    auto brightness = [&](unsigned x, unsigned y) {
        const unsigned char* p = &rgb[3 * (std::size_t(y) * w + x)];
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    for (int a = 2; a < argc; ++a) {
        if (std::strncmp(argv[a], "against:", 8) == 0) {
            if (!Differ(rgb, w, h, argv[a] + 8)) return 1;
            continue;
        }
        double from = 0, to = 0, top = 0, bottom = 0;
        char tail = 0;
        const bool tone = std::strncmp(argv[a], "tone:", 5) == 0;
        const bool specks = std::strncmp(argv[a], "specks:", 7) == 0;
        const char* box = tone ? argv[a] + 5 : specks ? argv[a] + 7 : argv[a];
        if (std::sscanf(box, "%lf:%lf:%lf:%lf%c", &from, &to, &top, &bottom, &tail) == 4) {
            if (from < 0 || to > 1 || from >= to || top < 0 || bottom > 1 || top >= bottom) {
                std::fprintf(stderr, "frame_probe: bad box '%s'\n", argv[a]);
                return 2;
            }
            const unsigned left = unsigned(from * w), right = std::max(left + 2, unsigned(to * w));
            const unsigned first = unsigned(top * h), last = std::max(first + 1, unsigned(bottom * h));
            if (tone) {
                double sum = 0, squares = 0, n = 0;
                for (unsigned y = first; y < last && y < h; ++y)
                    for (unsigned x = left; x < right && x < w; ++x) {
                        const double b = brightness(x, y) / 3.0;
                        sum += b;
                        squares += b * b;
                        ++n;
                    }
                const double mean = n ? sum / n : 0, spread = n ? squares / n - mean * mean : 0;
                std::printf("tone %s %.1f %.1f\n", box, mean, std::sqrt(std::max(0.0, spread)));
                continue;
            }
            if (specks) {
                std::size_t n = 0, dotted = 0;
                for (unsigned y = first; y < last && y < h; ++y)
                    for (unsigned x = std::max(left, 1u); x < right && x + 1 < w; ++x) {
                        ++n;
                        dotted += brightness(x, y) < kSpeck && brightness(x - 1, y) > kSpeckLit &&
                                  brightness(x + 1, y) > kSpeckLit;
                    }
                std::printf("specks %s %.4f\n", box, n ? double(dotted) / double(n) : 0.0);
                continue;
            }
            std::size_t pairs = 0, jumps = 0;
            for (unsigned y = first; y < last && y < h; ++y)
                for (unsigned x = left; x + 1 < right && x + 1 < w; ++x) {
                    ++pairs;
                    if (std::abs(brightness(x + 1, y) - brightness(x, y)) > kJump) ++jumps;
                }
            std::printf("edges %s %.4f\n", argv[a], pairs ? double(jumps) / double(pairs) : 0.0);
            continue;
        }
        if (std::sscanf(argv[a], "%lf:%lf%c", &from, &to, &tail) != 2 || from < 0 || to > 1 || from >= to) {
            std::fprintf(stderr, "frame_probe: bad rows '%s'\n", argv[a]);
            return 2;
        }
        const unsigned first = unsigned(from * h), end = std::max(first + 1, unsigned(to * h));
        double sum[3] = {};
        for (unsigned y = first; y < end && y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += rgb[3 * (std::size_t(y) * w + x) + c];
        const double n = double(end - first) * w;
        std::printf("rows %s %.1f %.1f %.1f\n", argv[a], sum[0] / n, sum[1] / n, sum[2] / n);
    }
    return 0;
}
