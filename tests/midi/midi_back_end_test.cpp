// The choice of the library's back end: a back end that throws while it
// opens hands the search on, over fake back ends and over the library's
// own where its first back end does not open here.
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_back_end.h"
#include "tavik/midi/midi.h"
#include "thread/support.h"

namespace tavik {
namespace {

constexpr int kThrows = -1;

struct FakeBackEnd {
    RtMidi::Api api;
    u32 ports;
    u32 getPortCount() const { return ports; }
};

TEST(MidiBackEnd, TheFirstWithPortsElseTheLastThatOpened) {
    const std::vector<RtMidi::Api> apis = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK, RtMidi::RTMIDI_DUMMY};
    struct Case {
        const char* what;
        std::vector<int> ports;  // per back end, or kThrows
        RtMidi::Api chosen;      // UNSPECIFIED: none opens, the last error thrown
        int failures;
    } cases[] = {
        {"the first throws", {kThrows, 2, 1}, RtMidi::UNIX_JACK, 1},
        {"the first has no ports", {0, 3, 1}, RtMidi::UNIX_JACK, 0},
        {"the first has ports", {1, 3, 1}, RtMidi::LINUX_ALSA, 0},
        {"none has ports", {0, kThrows, 0}, RtMidi::RTMIDI_DUMMY, 1},
        {"only the first opens", {0, kThrows, kThrows}, RtMidi::LINUX_ALSA, 2},
        {"none opens", {kThrows, kThrows, kThrows}, RtMidi::UNSPECIFIED, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int failures = 0;
        auto open = [&](RtMidi::Api api) {
            const int ports = c.ports[size_t(std::find(apis.begin(), apis.end(), api) - apis.begin())];
            if (ports == kThrows) throw RtMidiError("back end " + std::to_string(int(api)), RtMidiError::DRIVER_ERROR);
            return std::make_unique<FakeBackEnd>(FakeBackEnd{api, u32(ports)});
        };
        auto failed = [&](const RtMidiError&) { ++failures; };
        if (c.chosen == RtMidi::UNSPECIFIED) {
            try {
                OpenMidiBackEnd<FakeBackEnd>(apis, open, failed);
                ADD_FAILURE() << "no error";
            } catch (const RtMidiError& error) {
                EXPECT_EQ(error.getMessage(), "back end " + std::to_string(int(RtMidi::RTMIDI_DUMMY)));
            }
        } else {
            std::unique_ptr<FakeBackEnd> chosen = OpenMidiBackEnd<FakeBackEnd>(apis, open, failed);
            ASSERT_TRUE(chosen);
            EXPECT_EQ(chosen->api, c.chosen);
        }
        EXPECT_EQ(failures, c.failures);
    }
    EXPECT_THROW(OpenMidiBackEnd<FakeBackEnd>({}, [](RtMidi::Api) { return std::make_unique<FakeBackEnd>(); },
                                              [](const RtMidiError&) {}),
                 RtMidiError);
}

// Where the library's first back end does not open here (ALSA without a
// sequencer) and a later one does, the game's factory makes both ports.
TEST(MidiBackEnd, TheLibrarysFactoryPassesOverABackEndThatDoesNotOpen) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::vector<RtMidi::Api> opened;
    for (RtMidi::Api api : apis) {
        try {
            RtMidiIn in(api, "probe");
            opened.push_back(api);
        } catch (const RtMidiError&) {
        }
    }
    if (opened.empty() || opened.front() == apis.front())
        GTEST_SKIP() << "the first back end opens here, or none does: nothing to pass over";
    test::HeapScope scope{1 << 16};
    EXPECT_NO_THROW(RtMidiFactory().NewOut(scope.Get(), "probe"));
    EXPECT_NO_THROW(RtMidiFactory().NewIn(scope.Get(), "probe"));
    scope.Get().Unwind();
}

}  // namespace
}  // namespace tavik
