#pragma once
// What an audio system stands on in a test: a pack "audio_data" of the
// given files in a data folder of the test's own, and a Lua state with the
// audio types registered that has run the given script. The audio system is
// the test's to make (its capture and clock differ).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "audio/lua_audio.h"
#include "blob/blob_support.h"
#include "lua/lua_support.h"
#include "support/harness.h"

namespace tavik::test {

inline std::vector<u8> AudioBytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

struct AudioPackRig {
    void Start(std::vector<content::PackFile> files, const char* script) {
        content::Content c;
        c.packs.push_back({"audio_data", std::move(files)});
        ASSERT_TRUE(blobs.Write(c, false));
        blobs.Make(Form(false));
        lua = std::make_unique<LuaState>(nullptr, &handler);
        RegisterAudioLuaTypes(lua->L);
        ASSERT_TRUE(LuaDoString(*lua, script, "audio"));
    }
    // The audio system goes before the Lua state it calls.
    void Stop() {
        audio.reset();
        lua.reset();
    }

    Watchdog watchdog;
    BlobFixture blobs;
    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> lua;
    std::unique_ptr<AudioSystem> audio;
};

}  // namespace tavik::test
