/*
 * Cuts the input into messages and plays them into an XTouchMini built over recording ports
 * instead of a real device. The factory override is in force while the board is constructed, and
 * the callback the board registers then is the way in for each message. After each one the board's
 * layers and controls are checked, while the output port gathers its verdict in a shared flag that
 * is read at the end.
 */
#include "fuzz/midi_fuzz_driver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/midi/midi.h"
#include "tavik/midi/xtouch_mini.h"

namespace tavik::fuzz {

namespace {

// The device's ports: the output records, the input hands its callback over.
class RecordingMidi final : public MidiFactory {
public:
    class Out final : public MidiLibraryOut {
    public:
        explicit Out(RecordingMidi& midi) : m_midi(midi) {}
        u32 GetPortCount() override { return 1; }
        std::string GetPortName(u32) override { return "X-TOUCH MINI"; }
        void OpenPort(u32, const std::string&) override {}
        bool IsPortOpen() const override { return true; }
        void SendMessage(const std::vector<u8>* message) override {
            // A status byte, then data bytes below 128.
            bool valid = !message->empty() && ((*message)[0] & 0x80) != 0;
            for (size_t i = 1; i < message->size(); ++i) valid = valid && (*message)[i] < 128;
            // The flag is sticky: one malformed message fails the run, however many good ones
            // follow.
            m_midi.valid = m_midi.valid && valid;
        }

    private:
        RecordingMidi& m_midi;
    };
    class In final : public MidiLibraryIn {
    public:
        explicit In(RecordingMidi& midi) : m_midi(midi) {}
        u32 GetPortCount() override { return 1; }
        std::string GetPortName(u32) override { return "X-TOUCH MINI"; }
        void OpenPort(u32, const std::string&) override {}
        void SetCallback(Callback callback, void* user) override {
            m_midi.callback = callback;
            m_midi.user = user;
        }
        // Only the callback is cleared, which is why the message loop tests it again before each
        // call.
        void Stop() override { m_midi.callback = nullptr; }

    private:
        RecordingMidi& m_midi;
    };

    // Ports live in the caller's scope but refer back to this factory, so it has to outlive that
    // scope.
    MidiLibraryOut* NewOut(Scope& scope, const char*) override { return scope.New<Out>(*this); }
    MidiLibraryIn* NewIn(Scope& scope, const char*) override { return scope.New<In>(*this); }

    MidiLibraryIn::Callback callback = nullptr;
    void* user = nullptr;
    bool valid = true;
};

bool Within(const XTouchMini::Control& c) {
    // A NaN fails too, since its comparisons are false.
    const float n = c.Normalized();
    return c.m_value >= c.m_min && c.m_value <= c.m_max && n >= 0.0f && n <= 1.0f;
}

bool BoardHolds(XTouchMini& board) {
    if (board.CurrentLayer() > 1) return false;
    for (u32 layer = 0; layer < XTouchMini::kLayers; ++layer) {
        const XTouchMini::Layer l = board.GetLayer(layer);
        if (!Within(l.m_slider)) return false;
        for (const XTouchMini::Encoder& e : l.m_encoders)
            if (!Within(e.m_control)) return false;
    }
    return true;
}

}  // namespace

bool RunMidiInput(const u8* data, size_t size) {
    RecordingMidi midi;
    MidiFactoryOverride factory(midi);
    auto block = std::make_unique<u8[]>(1 << 16);
    StackAlloc alloc(block.get(), 1 << 16);
    Scope scope(alloc, "fuzz");
    XTouchMini& board = *scope.New<XTouchMini>(scope);
    // A board that registered no callback fails the run, even on empty input.
    bool holds = midi.callback != nullptr;
    for (size_t at = 0; holds && at < size;) {
        // A length byte of 11 gives 2. Zero gives an empty message, and the loop still advances by
        // the length byte.
        const size_t length = data[at++] % 9;
        // Each message in a vector of its own size, as the library hands it over.
        std::vector<u8> message(data + at, data + (at + length < size ? at + length : size));
        // Counts the bytes taken, not the length asked for: 8 with 3 bytes left takes 3 and ends
        // the loop.
        at += message.size();
        if (midi.callback) midi.callback(0.0, &message, midi.user);
        holds = BoardHolds(board);
    }
    // Unwound before the flag is read, so anything sent during the unwinding counts as well.
    scope.Unwind();
    return holds && midi.valid;
}

bool MidiExpectedReport(const char* expression) {
    return std::strcmp(expression, "size == 3") == 0 || std::strcmp(expression, "size == 2") == 0;
}

}  // namespace tavik::fuzz
