/*
 * Stands in for the MIDI library so that tests can check what the ports send and feed them input
 * without a device. Outgoing bytes pass from an Out port into m_sent, where the test copies or
 * takes them. Incoming messages go from Deliver through m_queue to the thread in Run, which calls
 * the callback that an In port published when it opened. The mutex guards the queue, the sends,
 * the callback pair and the busy and quit flags, while the port names and faults are read without
 * it. Set those from the thread that uses the ports.
 */
#pragma once
// A MIDI library of the tests' own, put in place of RtMidi through the
// factory: named ports, recorded sends, RtMidiError on demand and input
// delivered on a thread the fake starts and joins.
#include <RtMidi.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/midi/midi.h"

namespace tavik::test {

class FakeMidi final : public MidiFactory {
public:
    using Bytes = std::vector<u8>;

    // Where the next calls throw RtMidiError("fake: ...").
    struct Faults {
        // Checked by both NewOut and NewIn before they allocate, so a refused client takes nothing
        // from the scope.
        bool construct = false;
        bool list = false;
        bool open = false;
        bool send = false;
    };

    FakeMidi() : m_override(*this), m_thread([this] { Run(); }) {}
    // The quit flag is set under the lock so that Run cannot miss the wake between testing its
    // condition and going to sleep. Run tests the flag before the queue, so messages still waiting
    // are dropped.
    ~FakeMidi() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FakeMidi(const FakeMidi&) = delete;
    FakeMidi& operator=(const FakeMidi&) = delete;

    std::vector<std::string> outNames, inNames;
    Faults faults;
    // An index into outNames or inNames, with -1 until a port opens. A failed open leaves it as it
    // was.
    int openedOut = -1, openedIn = -1;
    std::string outPortName, inPortName;
    std::string outClient, inClient;
    int unrouted = 0;  // messages sent while no output port was open

    // Sends so far, and taking them.
    std::vector<Bytes> Sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    // The swap empties the record, so each call gives just the sends since the last one.
    std::vector<Bytes> TakeSent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Bytes> out;
        out.swap(m_sent);
        return out;
    }

    // Queues a message for the input thread; Flush waits until every queued
    // one was handed to the callback (or dropped for want of one).
    void Deliver(Bytes message) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(message));
        }
        m_wake.notify_all();
    }
    // An empty queue alone is not enough, since Run pops a message before calling back; m_busy
    // covers that gap. Calling this from inside the callback would wait forever, as the flag
    // clears only after the callback returns.
    void Flush() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }
    void DeliverNow(Bytes message) {
        Deliver(std::move(message));
        Flush();
    }
    bool InputRunning() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_callback != nullptr;
    }

    MidiLibraryOut* NewOut(Scope& scope, const char* clientName) override {
        if (faults.construct) throw RtMidiError("fake: no output client", RtMidiError::DRIVER_ERROR);
        outClient = clientName;
        return scope.New<Out>(*this);
    }
    MidiLibraryIn* NewIn(Scope& scope, const char* clientName) override {
        if (faults.construct) throw RtMidiError("fake: no input client", RtMidiError::DRIVER_ERROR);
        inClient = clientName;
        return scope.New<In>(*this);
    }

private:
    class Out final : public MidiLibraryOut {
    public:
        explicit Out(FakeMidi& fake) : m_fake(fake) {}
        u32 GetPortCount() override {
            if (m_fake.faults.list) throw RtMidiError("fake: cannot count outputs", RtMidiError::DRIVER_ERROR);
            return u32(m_fake.outNames.size());
        }
        // An index past the end raises std::out_of_range here, not RtMidiError.
        std::string GetPortName(u32 index) override { return m_fake.outNames.at(index); }
        void OpenPort(u32 index, const std::string& portName) override {
            if (m_fake.faults.open || index >= m_fake.outNames.size())
                throw RtMidiError("fake: cannot open output", RtMidiError::INVALID_PARAMETER);
            m_fake.openedOut = int(index);
            m_fake.outPortName = portName;
        }
        bool IsPortOpen() const override { return m_fake.openedOut >= 0; }
        void SendMessage(const std::vector<u8>* message) override {
            // Thrown ahead of the port check, so a failed send is neither recorded nor counted as
            // unrouted.
            if (m_fake.faults.send) throw RtMidiError("fake: send failed", RtMidiError::DRIVER_ERROR);
            std::lock_guard<std::mutex> lock(m_fake.m_mutex);
            // No port: the message reaches no device.
            if (m_fake.openedOut < 0) {
                ++m_fake.unrouted;
                return;
            }
            m_fake.m_sent.push_back(*message);
        }

    private:
        FakeMidi& m_fake;
    };

    class In final : public MidiLibraryIn {
    public:
        explicit In(FakeMidi& fake) : m_fake(fake) {}
        ~In() override { Stop(); }
        u32 GetPortCount() override {
            if (m_fake.faults.list) throw RtMidiError("fake: cannot count inputs", RtMidiError::DRIVER_ERROR);
            return u32(m_fake.inNames.size());
        }
        std::string GetPortName(u32 index) override { return m_fake.inNames.at(index); }
        void OpenPort(u32 index, const std::string& portName) override {
            if (m_fake.faults.open || index >= m_fake.inNames.size())
                throw RtMidiError("fake: cannot open input", RtMidiError::INVALID_PARAMETER);
            m_fake.openedIn = int(index);
            m_fake.inPortName = portName;
            // The pair becomes visible to the input thread only here, so SetCallback has to come
            // before OpenPort to take effect.
            std::lock_guard<std::mutex> lock(m_fake.m_mutex);
            m_fake.m_callback = m_callback;
            m_fake.m_user = m_user;
        }
        void SetCallback(Callback callback, void* user) override {
            m_callback = callback;
            m_user = user;
        }
        void Stop() override {
            std::unique_lock<std::mutex> lock(m_fake.m_mutex);
            // A delivery under way ends first, as the library joins its thread.
            m_fake.m_idle.wait(lock, [this] { return !m_fake.m_busy; });
            // The lock is still held after the wait, so Run cannot pick up the old pair in
            // between. Once this returns, the user object may end, and later messages are popped
            // without a call.
            m_fake.m_callback = nullptr;
            m_fake.m_user = nullptr;
        }

    private:
        FakeMidi& m_fake;
        Callback m_callback = nullptr;
        void* m_user = nullptr;
    };

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit) return;
            Bytes message = std::move(m_queue.front());
            m_queue.pop_front();
            MidiLibraryIn::Callback callback = m_callback;
            void* user = m_user;
            m_busy = true;
            // Released during the call so that a callback may itself send, which takes the same
            // mutex.
            lock.unlock();
            if (callback) callback(0.0, &message, user);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    MidiFactoryOverride m_override;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Bytes> m_queue;
    std::vector<Bytes> m_sent;
    MidiLibraryIn::Callback m_callback = nullptr;
    void* m_user = nullptr;
    bool m_busy = false;
    bool m_quit = false;
    // Declared last so that the thread starts after the mutex, queue and flags it uses are
    // constructed.
    std::thread m_thread;
};

}  // namespace tavik::test
