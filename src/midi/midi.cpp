// The ports over the library objects the current factory makes.
#include "tavik/midi/midi.h"

#include <RtMidi.h>

#include <cstring>

#include "midi/midi_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"

namespace tavik {

namespace {
std::atomic<MidiFactory*> g_midiFactory{nullptr};

void LogMidiError(const RtMidiError& error) { tqLogInfo(midi_texts::kChannel, midi_texts::kErrorLine, error.what()); }

template <class Library>
ArrayView<std::string> ListPorts(Library* midi, Scope& scope) {
    if (!midi) return {};
    try {
        const u32 count = midi->GetPortCount();
        if (count == 0) return {};
        std::string* names = scope.New<std::string[]>(count);
        for (u32 i = 0; i < count; ++i) names[i] = midi->GetPortName(i);
        return {names, count};
    } catch (const RtMidiError& error) {
        LogMidiError(error);
        return {};
    }
}

template <class Library>
bool OpenLibraryPort(Library* midi, u32 index, const char* portName) {
    if (!midi) return false;
    try {
        midi->OpenPort(index, portName);
        return true;
    } catch (const RtMidiError& error) {
        LogMidiError(error);
        return false;
    }
}
}  // namespace

MidiFactory& CurrentMidiFactory() {
    MidiFactory* factory = g_midiFactory.load();
    return factory ? *factory : RtMidiFactory();
}

MidiFactoryOverride::MidiFactoryOverride(MidiFactory& factory) : m_previous(g_midiFactory.exchange(&factory)) {}
MidiFactoryOverride::~MidiFactoryOverride() { g_midiFactory.store(m_previous); }

MidiOut::MidiOut(Scope& scope) {
    try {
        m_midi = CurrentMidiFactory().NewOut(scope, midi_texts::kClientName);
    } catch (const RtMidiError& error) {
        LogMidiError(error);
    }
}

ArrayView<std::string> MidiOut::GetPortNames(Scope& scope) { return ListPorts(m_midi.Get(), scope); }

bool MidiOut::OpenPort(u32 index) { return OpenLibraryPort(m_midi.Get(), index, midi_texts::kOutPortName); }

bool MidiOut::IsPortOpen() const {
    if (!m_midi) return false;
    try {
        return m_midi->IsPortOpen();
    } catch (...) {
        return false;
    }
}

bool MidiOut::SendMessage(const u8* data, u32 size) {
    if (!tqVerifyMsg(data && size, "data && size")) return false;
    if (!m_midi) return false;
    std::vector<u8> buffer;
    tqAssertMsg(buffer.empty(), "m_buffer.empty()");
    try {
        buffer.assign(data, data + size);
        m_midi->SendMessage(&buffer);
        return true;
    } catch (...) {
        return false;
    }
}

bool MidiOut::SendNoteOn(u32 channel, u32 note, u32 velocity) {
    tqAssertMsg(channel < 16, "channel < 16");
    tqAssertMsg(note < 128, "note < 128");
    tqAssertMsg(velocity < 128, "velocity < 128");
    const u8 message[3] = {u8(0x90 | (channel & 0x0F)), u8(note & 0x7F), u8(velocity & 0x7F)};
    return SendMessage(message, 3);
}

bool MidiOut::SendNoteOff(u32 channel, u32 note) {
    tqAssertMsg(channel < 16, "channel < 16");
    tqAssertMsg(note < 128, "note < 128");
    const u8 message[3] = {u8(0x80 | (channel & 0x0F)), u8(note & 0x7F), 0};
    return SendMessage(message, 3);
}

bool MidiOut::SendControlChange(u32 channel, u32 controller, u32 value) {
    tqAssertMsg(channel < 16, "channel < 16");
    // 119 and up are the channel mode messages.
    tqAssertMsg(controller < 119, "controller < 119");
    tqAssertMsg(value < 128, "value < 128");
    const u8 message[3] = {u8(0xB0 | (channel & 0x0F)), u8(controller & 0x7F), u8(value & 0x7F)};
    return SendMessage(message, 3);
}

bool MidiOut::SendProgramChange(u32 channel, u32 program) {
    tqAssertMsg(channel < 16, "channel < 16");
    tqAssertMsg(program < 128, "program < 128");
    const u8 message[2] = {u8(0xC0 | (channel & 0x0F)), u8(program & 0x7F)};
    return SendMessage(message, 2);
}

MidiIn::MidiIn(Scope& scope, Handler handler, void* user) : m_handler(handler), m_user(user) {
    try {
        MidiLibraryIn* midi = CurrentMidiFactory().NewIn(scope, midi_texts::kClientName);
        m_midi = midi;
        if (midi) midi->SetCallback(&MidiIn::MidiCallback, this);
    } catch (const RtMidiError& error) {
        LogMidiError(error);
    }
}

ArrayView<std::string> MidiIn::GetPortNames(Scope& scope) { return ListPorts(m_midi.Get(), scope); }

bool MidiIn::OpenPort(u32 index) { return OpenLibraryPort(m_midi.Get(), index, midi_texts::kInPortName); }

void MidiIn::Stop() {
    if (!m_midi) return;
    try {
        m_midi->Stop();
    } catch (const RtMidiError& error) {
        LogMidiError(error);
    }
}

void MidiIn::MidiCallback(double timeStamp, std::vector<u8>* message, void* user) {
    auto* self = static_cast<MidiIn*>(user);
    if (!tqVerifyMsg(self && message, "user && message") || message->empty()) return;
    const u32 size = u32(message->size());
    switch ((*message)[0] & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xB0:
            tqAssertMsg(size == 3, "size == 3");
            break;
        case 0xC0:
            tqAssertMsg(size == 2, "size == 2");
            break;
        default:
            return;
    }
    u8 buffer[4] = {};
    std::memcpy(buffer, message->data(), size < 4 ? size : 4);
    if (self->m_handler) self->m_handler(timeStamp, buffer, self->m_user);
}

}  // namespace tavik
