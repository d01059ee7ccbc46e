// The library objects of the game: RtMidi over the first of its compiled
// back ends that opens.
#include <RtMidi.h>

#include <memory>

#include "midi/midi_back_end.h"
#include "midi/midi_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/midi/midi.h"

namespace tavik {

namespace {
// The result is an object or an exception: a back end whose constructor throws is logged by the
// second lambda and the next one is tried. With none open, the last error leaves through the
// constructor of the calling class.
template <class Library>
std::unique_ptr<Library> OpenLibrary(const char* clientName) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return OpenMidiBackEnd<Library>(
        apis, [clientName](RtMidi::Api api) { return std::make_unique<Library>(api, clientName); },
        [](const RtMidiError& error) { tqLogInfo(midi_texts::kChannel, midi_texts::kErrorLine, error.what()); });
}

// m_midi is non-null once the constructor has run, as OpenLibrary returns an object or throws, so
// the methods use it without a test.
class RtOut final : public MidiLibraryOut {
public:
    explicit RtOut(const char* clientName) : m_midi(OpenLibrary<RtMidiOut>(clientName)) {}
    u32 GetPortCount() override { return m_midi->getPortCount(); }
    std::string GetPortName(u32 index) override { return m_midi->getPortName(index); }
    void OpenPort(u32 index, const std::string& portName) override { m_midi->openPort(index, portName); }
    bool IsPortOpen() const override { return m_midi->isPortOpen(); }
    void SendMessage(const std::vector<u8>* message) override { m_midi->sendMessage(message); }

private:
    std::unique_ptr<RtMidiOut> m_midi;
};

class RtIn final : public MidiLibraryIn {
public:
    explicit RtIn(const char* clientName) : m_midi(OpenLibrary<RtMidiIn>(clientName)) {}
    u32 GetPortCount() override { return m_midi->getPortCount(); }
    std::string GetPortName(u32 index) override { return m_midi->getPortName(index); }
    void OpenPort(u32 index, const std::string& portName) override { m_midi->openPort(index, portName); }
    void SetCallback(Callback callback, void* user) override { m_midi->setCallback(callback, user); }
    // Closing joins the library's input thread.
    void Stop() override {
        // The port closes first, so that no input thread is still in the callback when it is taken
        // away. What the callback's user pointer refers to may go once Stop has returned.
        m_midi->closePort();
        m_midi->cancelCallback();
    }

private:
    std::unique_ptr<RtMidiIn> m_midi;
};

class RtFactory final : public MidiFactory {
public:
    MidiLibraryOut* NewOut(Scope& scope, const char* clientName) override { return scope.New<RtOut>(clientName); }
    MidiLibraryIn* NewIn(Scope& scope, const char* clientName) override { return scope.New<RtIn>(clientName); }
};
}  // namespace

MidiFactory& RtMidiFactory() {
    // Built on the first call, and by one thread alone even if several call at once. RtFactory
    // adds no state of its own, so callers can share it.
    static RtFactory factory;
    return factory;
}

}  // namespace tavik
