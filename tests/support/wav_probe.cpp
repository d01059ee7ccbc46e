// wav_probe FILE CHECK...: measures a capture of the FMOD stand-in (16-bit
// stereo WAV) in 50 ms windows of RMS and checks it; prints what it found,
// exits 1 on the first check that fails.
//   onset:T     a sound starts from 100 ms before to 100 ms after T seconds:
//               a window there is louder than twice the quietest of the half
//               second before it (the log's T is the mix clock of the update
//               that starts it, which is heard from the mixer's next block)
//   sound:A:B   every half second from A to B seconds holds sound (RMS > 0.005)
//   length:A:B  the capture is from A to B seconds long
//   silent      every sample is 0
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kWindow = 0.05;
constexpr double kLateOnset = 0.1;

bool Fail(const char* what, double at, double value) {
    fprintf(stderr, "wav_probe: %s at %.3f s (%.4f)\n", what, at, value);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: wav_probe FILE CHECK...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t data = 0, rate = 0;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) {
        fprintf(stderr, "wav_probe: %s is not a capture\n", argv[1]);
        return 1;
    }
    memcpy(&rate, bytes.data() + 24, 4);
    memcpy(&data, bytes.data() + 40, 4);
    if (rate != 48000 || data != bytes.size() - 44) {
        fprintf(stderr, "wav_probe: %s: rate %u, data %u of %zu bytes\n", argv[1], rate, data, bytes.size() - 44);
        return 1;
    }
    const size_t frames = data / 4, per = size_t(kWindow * rate);
    std::vector<double> rms(frames / per);
    for (size_t w = 0; w < rms.size(); ++w) {
        double sum = 0;
        for (size_t i = w * per; i < (w + 1) * per; ++i) {
            int16_t s[2];
            memcpy(s, bytes.data() + 44 + 4 * i, 4);
            sum += (double(s[0]) * s[0] + double(s[1]) * s[1]) / (2.0 * 32768.0 * 32768.0);
        }
        rms[w] = std::sqrt(sum / double(per));
    }
    const double seconds = double(frames) / rate;
    printf("wav_probe: %.3f s\n", seconds);
    auto at = [&](double t) { return t < 0 ? size_t(0) : std::min(rms.size(), size_t(t / kWindow)); };
    bool ok = true;
    for (int k = 2; k < argc && ok; ++k) {
        double a = 0, b = 0;
        if (sscanf(argv[k], "onset:%lf", &a) == 1) {
            double quiet = 1e9, loud = 0, when = 0;
            for (size_t w = at(a - 0.6); w < at(a - 0.1); ++w) quiet = std::min(quiet, rms[w]);
            for (size_t w = at(a - 0.1); w < at(a + kLateOnset) + 1 && w < rms.size(); ++w)
                if (rms[w] > loud) loud = rms[w], when = double(w) * kWindow;
            printf("wav_probe: onset %.3f s: %.4f before, %.4f at %.3f s\n", a, quiet, loud, when);
            if (!(loud > 2 * quiet + 0.01)) ok = Fail("no onset", a, loud);
        } else if (sscanf(argv[k], "sound:%lf:%lf", &a, &b) == 2) {
            for (double t = a; t + 0.5 <= b && ok; t += 0.5) {
                double sum = 0;
                for (size_t w = at(t); w < at(t + 0.5); ++w) sum += rms[w] * rms[w];
                const double r = std::sqrt(sum / 10);
                if (!(r > 0.005)) ok = Fail("no sound", t, r);
            }
        } else if (strcmp(argv[k], "silent") == 0) {
            double loudest = 0;
            for (size_t w = 0; w < rms.size(); ++w) loudest = std::max(loudest, rms[w]);
            printf("wav_probe: loudest window %.6f\n", loudest);
            if (loudest != 0) ok = Fail("sound in a silent capture", 0, loudest);
        } else if (sscanf(argv[k], "length:%lf:%lf", &a, &b) == 2) {
            if (!(seconds >= a && seconds <= b)) ok = Fail("a capture of another length, from", a, seconds);
        } else {
            fprintf(stderr, "wav_probe: unknown check %s\n", argv[k]);
            return 2;
        }
    }
    return ok ? 0 : 1;
}
