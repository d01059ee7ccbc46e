// The library objects of the game: RtMidi over its compiled-in back end.
#include <RtMidi.h>

#include "tavik/core/alloc/scope.h"
#include "tavik/midi/midi.h"

namespace tavik {

namespace {
class RtOut final : public MidiLibraryOut {
public:
    explicit RtOut(const char* clientName) : m_midi(RtMidi::UNSPECIFIED, clientName) {}
    u32 GetPortCount() override { return m_midi.getPortCount(); }
    std::string GetPortName(u32 index) override { return m_midi.getPortName(index); }
    void OpenPort(u32 index, const std::string& portName) override { m_midi.openPort(index, portName); }
    bool IsPortOpen() const override { return m_midi.isPortOpen(); }
    void SendMessage(const std::vector<u8>* message) override { m_midi.sendMessage(message); }

private:
    RtMidiOut m_midi;
};

class RtIn final : public MidiLibraryIn {
public:
    explicit RtIn(const char* clientName) : m_midi(RtMidi::UNSPECIFIED, clientName) {}
    u32 GetPortCount() override { return m_midi.getPortCount(); }
    std::string GetPortName(u32 index) override { return m_midi.getPortName(index); }
    void OpenPort(u32 index, const std::string& portName) override { m_midi.openPort(index, portName); }
    void SetCallback(Callback callback, void* user) override { m_midi.setCallback(callback, user); }
    // Closing joins the library's input thread.
    void Stop() override {
        m_midi.closePort();
        m_midi.cancelCallback();
    }

private:
    RtMidiIn m_midi;
};

class RtFactory final : public MidiFactory {
public:
    MidiLibraryOut* NewOut(Scope& scope, const char* clientName) override { return scope.New<RtOut>(clientName); }
    MidiLibraryIn* NewIn(Scope& scope, const char* clientName) override { return scope.New<RtIn>(clientName); }
};
}  // namespace

MidiFactory& RtMidiFactory() {
    static RtFactory factory;
    return factory;
}

}  // namespace tavik
