// Every input as "imgui.ini" through ImGui's settings reader with the
// renderer's "[Tavik][OpenWindows]" section, written back and read again.
#include "fuzz/fuzz_entry.h"
#include "fuzz/imgui_ini_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunImGuiIniInput};
