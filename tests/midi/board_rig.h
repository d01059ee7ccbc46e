#pragma once
// A tweak board on the fake library with one device port each way, and the
// messages it sent since construction.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fake_midi.h"
#include "tavik/midi/xtouch_mini.h"
#include "thread/support.h"

namespace tavik::test {

using Bytes = std::vector<u8>;
using Sends = std::vector<Bytes>;

constexpr const char* kDevicePort = "X-TOUCH MINI:X-TOUCH MINI MIDI 1 20:0";
// Construction sends a layer selection and 32 messages per layer.
constexpr size_t kConstructionSends = 66;
constexpr size_t kLayerSends = 33;

class BoardRig {
public:
    explicit BoardRig(bool device = true) {
        if (device) {
            midi.outNames = {kDevicePort};
            midi.inNames = {kDevicePort};
        }
    }
    ~BoardRig() { scope.Get().Unwind(); }

    XTouchMini& Make() {
        board = scope.Get().New<XTouchMini>(scope.Get());
        construction = midi.TakeSent();
        return *board;
    }

    FakeMidi midi;
    HeapScope scope{1 << 16};
    XTouchMini* board = nullptr;
    Sends construction;
};

}  // namespace tavik::test
