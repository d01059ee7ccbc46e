#pragma once
// One MIDI output port and one MIDI input port over the MIDI library. The
// library's errors become logged failures and return values; incoming
// messages are filtered and handed over in a zero-filled 4-byte buffer.
//
// Threads: sends run on the caller's thread. The input handler runs on the
// library's input thread; MidiIn neither locks nor queues, the handler
// synchronises with the game itself.
#include <string>
#include <vector>

#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;

// The library's objects as the ports use them. Their errors are thrown as
// RtMidiError (<RtMidi.h>), as the library itself throws them.
class MidiLibraryOut {
public:
    virtual ~MidiLibraryOut() = default;
    virtual u32 GetPortCount() = 0;
    virtual std::string GetPortName(u32 index) = 0;
    virtual void OpenPort(u32 index, const std::string& portName) = 0;
    virtual bool IsPortOpen() const = 0;
    virtual void SendMessage(const std::vector<u8>* message) = 0;
};

class MidiLibraryIn {
public:
    // The library's input callback: time stamp, the message, the user pointer.
    using Callback = void (*)(double timeStamp, std::vector<u8>* message, void* user);

    virtual ~MidiLibraryIn() = default;
    virtual u32 GetPortCount() = 0;
    virtual std::string GetPortName(u32 index) = 0;
    virtual void OpenPort(u32 index, const std::string& portName) = 0;
    virtual void SetCallback(Callback callback, void* user) = 0;
    // Closes the port and returns once no callback runs or will run.
    virtual void Stop() = 0;
};

// Makes the library objects in a scope, each with a destructor entry there.
class MidiFactory {
public:
    virtual ~MidiFactory() = default;
    virtual MidiLibraryOut* NewOut(Scope& scope, const char* clientName) = 0;
    virtual MidiLibraryIn* NewIn(Scope& scope, const char* clientName) = 0;
};

// The library itself.
MidiFactory& RtMidiFactory();
// The factory ports are made through: the library unless a test put another one in.
MidiFactory& CurrentMidiFactory();
// Puts factory in place for its lifetime (tests).
class MidiFactoryOverride {
public:
    explicit MidiFactoryOverride(MidiFactory& factory);
    ~MidiFactoryOverride();
    MidiFactoryOverride(const MidiFactoryOverride&) = delete;
    MidiFactoryOverride& operator=(const MidiFactoryOverride&) = delete;

private:
    MidiFactory* m_previous;
};

class MidiOut {
public:
    explicit MidiOut(Scope& scope);

    // The names live in scope; none for no port or a library error.
    ArrayView<std::string> GetPortNames(Scope& scope);
    bool OpenPort(u32 index);
    bool IsPortOpen() const;
    bool SendMessage(const u8* data, u32 size);
    bool SendNoteOn(u32 channel, u32 note, u32 velocity);
    bool SendNoteOff(u32 channel, u32 note);
    bool SendControlChange(u32 channel, u32 controller, u32 value);
    bool SendProgramChange(u32 channel, u32 program);

    // The scope holding the library object is going: nothing reaches it again.
    void Drop() { m_midi = nullptr; }

private:
    Ptr<MidiLibraryOut> m_midi;
};

class MidiIn {
public:
    // message: 4 bytes, the received ones then zeros; valid during the call.
    using Handler = void (*)(double timeStamp, const u8* message, void* user);

    MidiIn(Scope& scope, Handler handler, void* user);

    ArrayView<std::string> GetPortNames(Scope& scope);
    bool OpenPort(u32 index);
    // Closes the port; once it returns the handler is not called again.
    void Stop();
    void Drop() { m_midi = nullptr; }

    // The library's callback; user is the MidiIn.
    static void MidiCallback(double timeStamp, std::vector<u8>* message, void* user);

private:
    Handler m_handler;
    void* m_user;
    Ptr<MidiLibraryIn> m_midi;
};

}  // namespace tavik
