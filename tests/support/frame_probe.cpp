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
// Usage: frame_probe FILE [A:B | L:R:T:B | tone:L:R:T:B ...]
#include <png.h>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: frame_probe FILE [FROM:TO ...]\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "frame_probe: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (image.width == 0 || image.height == 0 ||
        !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "frame_probe: %s: %s\n", argv[1], image.message);
        png_image_free(&image);
        return 1;
    }
    const unsigned w = image.width, h = image.height;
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
        double from = 0, to = 0, top = 0, bottom = 0;
        char tail = 0;
        const bool tone = std::strncmp(argv[a], "tone:", 5) == 0;
        const char* box = tone ? argv[a] + 5 : argv[a];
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
            constexpr int kJump = 96;  // summed over the three channels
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
