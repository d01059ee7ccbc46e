#pragma once
// The choice among the library's compiled back ends. It is the library's own
// for an unspecified one (the first with ports, else the last that opened),
// save that a back end which throws while it opens, as ALSA does without a
// sequencer, hands the search on to the next one rather than ending it.
#include <RtMidi.h>

#include <memory>
#include <vector>

namespace tavik {

// open(api) makes the library object over that back end or throws
// RtMidiError; failed(error) hears of each back end that did not open. When
// none opens, the last error is thrown again.
template <class Library, class Open, class Failed>
std::unique_ptr<Library> OpenMidiBackEnd(const std::vector<RtMidi::Api>& apis, Open open, Failed failed) {
    std::unique_ptr<Library> last;
    RtMidiError failure("no MIDI back end is compiled in", RtMidiError::NO_DEVICES_FOUND);
    for (RtMidi::Api api : apis) {
        try {
            std::unique_ptr<Library> midi = open(api);
            if (midi->getPortCount() > 0) return midi;
            last = std::move(midi);
        } catch (const RtMidiError& error) {
            failed(error);
            failure = error;
        }
    }
    if (!last) throw failure;
    return last;
}

}  // namespace tavik
