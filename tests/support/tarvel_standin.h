#pragma once
// Control of the platform client stand-in (tests/support/tarvel_api_standin.cpp):
// what its client answers, and a record of what the game asked. The library
// exports TarvelStandin_Control beside its table; TarvelStandin binds it for
// one test as the process's platform and unbinds it at the end.
#include <gtest/gtest.h>

#include <string>

#include "core/os/os_module.h"
#include "support/tarvel_standin_control.h"
#include "tavik/platform/tarvel.h"

namespace tavik {


// Binds the stand-in library as the process's platform for one scope.
class TarvelStandin {
public:
    TarvelStandin() {
        const std::string path = std::string(TAVIK_TARVEL_DIR) + "/good/" + kTarvelApiFileName;
        LoadTarvelApi(path.c_str(), m_binding);
        auto control = reinterpret_cast<TarvelStandinControlFunction>(
            os::FindModuleSymbol(os::ModuleHandle{m_binding.module}, "TarvelStandin_Control"));
        EXPECT_NE(m_binding.api, nullptr);
        EXPECT_NE(control, nullptr);
        if (control) m_control = control();
        if (m_control) *m_control = TarvelStandinControl{};
        m_saved = g_tarvelApi;
        g_tarvelApi = m_binding.api;
    }
    ~TarvelStandin() {
        g_tarvelApi = m_saved;
        ReleaseTarvelApi(m_binding);
    }
    TarvelStandin(const TarvelStandin&) = delete;
    TarvelStandin& operator=(const TarvelStandin&) = delete;

    TarvelStandinControl& Control() { return m_control ? *m_control : m_fallback; }
    const TarvelApiFunctions& Api() const { return *m_binding.api; }

private:
    TarvelApiBinding m_binding;
    const TarvelApiFunctions* m_saved = nullptr;
    TarvelStandinControl* m_control = nullptr;
    TarvelStandinControl m_fallback;
};

}  // namespace tavik
