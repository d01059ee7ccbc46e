// Writes the SMAA lookup tables as a C++ source compiled into the game:
// the area table (how much of a pixel an edge line covers, for every end
// pattern, distance pair and sub-pixel offset) and the search table (how
// far an edge search goes on after its last bilinear fetch).
//
// Usage: smaatables <out.cpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kAreaWidth = 160, kAreaHeight = 560;
constexpr int kOrthoSize = 16, kDiagSize = 20;  // distances covered per pattern block
constexpr int kSearchWidth = 64, kSearchHeight = 16;
constexpr int kSamples = 32;  // per axis when integrating coverage

// Orthogonal end types, as the weights shader encodes them: 0 no crossing
// edge, 1 crossing below, 3 crossing above, 4 both. Their block index in a
// 5 x 5 grid of 16 x 16 blocks is the type itself.
constexpr int kOrthoEnds[4] = {0, 1, 3, 4};
constexpr float kOrthoOffsets[7] = {0.0f, -0.25f, 0.25f, -0.125f, 0.125f, -0.375f, 0.375f};
constexpr float kDiagOffsets[5][2] = {{0.0f, 0.0f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.125f, -0.125f},
                                      {-0.125f, 0.125f}};

// The height the edge line reaches at an end of the given type: half a
// pixel towards the crossing edge, nothing without one (both: symmetric).
float EndHeight(int type) { return type == 1 ? -0.5f : type == 3 ? 0.5f : 0.0f; }

// Coverage of the pixel column [x0, x0 + 1] by the line from (0, h1) to
// (d, h2), split into the part above the edge (first) and below (second).
void OrthoArea(int e1, int e2, int left, int right, float offset, float out[2]) {
    out[0] = out[1] = 0.0f;
    if (e1 == 0 && e2 == 0) return;  // no line crosses: nothing to blend
    const float d = float(left + right + 1);
    const float h1 = EndHeight(e1) + (e1 ? offset : 0.0f);
    const float h2 = EndHeight(e2) + (e2 ? offset : 0.0f);
    for (int s = 0; s < kSamples; ++s) {
        const float x = float(left) + (float(s) + 0.5f) / kSamples;
        const float t = x / d;
        const float h = h1 + (h2 - h1) * t;
        const float clamped = std::fmin(std::fabs(h), 1.0f) / kSamples;
        out[h > 0.0f ? 0 : 1] += h != 0.0f ? clamped : 0.0f;
    }
}

// Coverage of the pixel at (left, left) by the diagonal line through the
// two ends, shifted by the sub-pixel offset; sampled over the pixel.
void DiagArea(int e1, int e2, int left, int right, const float offset[2], float out[2]) {
    out[0] = out[1] = 0.0f;
    if (e1 == 0 && e2 == 0) return;
    const float d = float(left + right + 1);
    const float ax = 0.0f + (e1 & 1 ? 0.5f : 0.0f) + offset[0], ay = 0.0f + (e1 & 2 ? 0.5f : 0.0f) + offset[1];
    const float bx = d + (e2 & 1 ? 0.5f : 0.0f) + offset[0], by = d + (e2 & 2 ? 0.5f : 0.0f) + offset[1];
    int above = 0, below = 0;
    for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
            const float px = float(left) + (float(sx) + 0.5f) / kSamples;
            const float py = float(left) + (float(sy) + 0.5f) / kSamples;
            const float side = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            // Only the band the line passes through is blended.
            if (std::fabs(side) > (bx - ax) * 0.5f) continue;
            (side > 0.0f ? above : below) += 1;
        }
    out[0] = float(above) / (kSamples * kSamples);
    out[1] = float(below) / (kSamples * kSamples);
}

std::uint8_t ToByte(float v) {
    const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return std::uint8_t(std::lround(c * 255.0f));
}

std::vector<std::uint8_t> AreaTable() {
    std::vector<std::uint8_t> rg(size_t(kAreaWidth) * kAreaHeight * 2, 0);
    auto put = [&](int x, int y, const float a[2]) {
        std::uint8_t* p = &rg[(size_t(y) * kAreaWidth + size_t(x)) * 2];
        p[0] = ToByte(a[0]);
        p[1] = ToByte(a[1]);
    };
    // Left half: one 80 x 80 tile per orthogonal offset, stacked downwards.
    for (int o = 0; o < 7; ++o)
        for (int e2 : kOrthoEnds)
            for (int e1 : kOrthoEnds)
                for (int right = 0; right < kOrthoSize; ++right)
                    for (int left = 0; left < kOrthoSize; ++left) {
                        float a[2];
                        OrthoArea(e1, e2, left, right, kOrthoOffsets[o], a);
                        put(e1 * kOrthoSize + left, o * 80 + e2 * kOrthoSize + right, a);
                    }
    // Right half: 4 x 4 blocks of 20 x 20 per diagonal offset.
    for (int o = 0; o < 5; ++o)
        for (int e2 = 0; e2 < 4; ++e2)
            for (int e1 = 0; e1 < 4; ++e1)
                for (int right = 0; right < kDiagSize; ++right)
                    for (int left = 0; left < kDiagSize; ++left) {
                        float a[2];
                        DiagArea(e1, e2, left, right, kDiagOffsets[o], a);
                        put(80 + e1 * kDiagSize + left, o * 80 + e2 * kDiagSize + right, a);
                    }
    return rg;
}

// The search table as SMAA's searches read it. A search fetches the edges
// bilinearly a quarter pixel across and an eighth of a pixel up from a
// pixel, so one read mixes four edge bits (the two pixels' and those of the
// row above them) into one of sixteen values, a multiple of 1/32; the table
// turns the mix of the crossing edges (x) and of the line's edges (y) into
// how many pixels the search may still count (0, 1 or 2, stored times
// 127), for searches towards the left (the first 33 columns) and towards
// the right (the next 33). The 66 x 33 table is cropped to its 64 x 16 rows
// of mixes from 17/32 up (the others, with no edge of the line at the
// current pixel, count nothing) and stored with the highest mix first.
// e[0], e[1]: the row above, far and near pixel; e[2], e[3]: the current row.
double Bilinear(const int e[4]) {
    const double a = e[0] + (e[1] - e[0]) * 0.75, b = e[2] + (e[3] - e[2]) * 0.75;
    return a + (b - a) * 0.875;
}

// The four edges a mix comes from; false when no four give it.
bool EdgesOf(int mix, int e[4]) {
    for (int bits = 0; bits < 16; ++bits) {
        const int f[4] = {bits >> 3 & 1, bits >> 2 & 1, bits >> 1 & 1, bits & 1};
        if (std::lround(Bilinear(f) * 32) == mix) {
            for (int k = 0; k < 4; ++k) e[k] = f[k];
            return true;
        }
    }
    return false;
}

// Towards the left: go on past an edge of the line at the current pixel,
// and past the next one too when no crossing edge stops the line there.
int DeltaLeft(const int left[4], const int top[4]) {
    int d = 0;
    if (top[3] == 1) d += 1;
    if (d == 1 && top[2] == 1 && left[1] != 1 && left[3] != 1) d += 1;
    return d;
}

// Towards the right the crossing edges stop the line one pixel sooner.
int DeltaRight(const int left[4], const int top[4]) {
    int d = 0;
    if (top[3] == 1 && left[1] != 1 && left[3] != 1) d += 1;
    if (d == 1 && top[2] == 1 && left[0] != 1 && left[2] != 1) d += 1;
    return d;
}

std::vector<std::uint8_t> SearchTable() {
    std::vector<std::uint8_t> r(size_t(kSearchWidth) * kSearchHeight, 0);
    for (int y = 0; y < kSearchHeight; ++y)
        for (int column = 0; column < kSearchWidth; ++column) {
            const bool right = column >= 33;
            const int crossing = right ? column - 33 : column, line = 32 - y;
            int left[4], top[4];
            if (!EdgesOf(crossing, left) || !EdgesOf(line, top)) continue;
            const int delta = right ? DeltaRight(left, top) : DeltaLeft(left, top);
            r[size_t(y) * kSearchWidth + size_t(column)] = std::uint8_t(delta * 127);
        }
    return r;
}

void WriteArray(std::FILE* f, const char* name, const std::vector<std::uint8_t>& bytes) {
    std::fprintf(f, "const u8 %s[%zu] = {\n", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "%u,%s", unsigned(bytes[i]), (i % 32 == 31) ? "\n" : "");
    std::fprintf(f, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: smaatables <out.cpp>\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string temp = out + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "smaatables: cannot write %s\n", temp.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated by tools/smaatables: do not edit.\n");
    std::fprintf(f, "#include \"render/smaa_stage.h\"\n\nnamespace tavik {\n\n");
    WriteArray(f, "kSmaaAreaTable", AreaTable());
    WriteArray(f, "kSmaaSearchTable", SearchTable());
    std::fprintf(f, "\n}  // namespace tavik\n");
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "smaatables: failed writing %s\n", out.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
