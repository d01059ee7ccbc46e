#pragma once
// libRocket over the stand-in device for the markup benchmarks: the render
// interface on the sample pipeline pack, pages held in memory beside the
// DejaVu face, and a clock that stands still. Prepare, add the pages, Start;
// Stop once the documents are unloaded.
#include <fstream>
#include <sstream>

#include "headless_gpu.h"
#include "sample_content.h"
#include "support/rocket_memory_files.h"
#include "tavik/ui/markup_system.h"

namespace tavik::bench {

struct MarkupKit {
    class Clock final : public Rocket::Core::SystemInterface {
    public:
        float GetElapsedTime() override { return 0; }
    };

    // The pack, the render interface and the face; false without a device or pack.
    bool Prepare(HeadlessGpu& gpu) {
        if (!gpu.device || !content.Acquire(*gpu.device, "pipeline.fxp")) return false;
        render = gpu.scope.New<RocketRenderInterface>(gpu.scope, gpu.device, nullptr, 1u);
        render->InitState();
        render->ResolveShaders(*gpu.device->GetShaderPackPool().Info(content.packSlot));
        std::ifstream face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        std::ostringstream bytes;
        bytes << face.rdbuf();
        files.files["face.ttf"] = bytes.str();
        return true;
    }
    bool Start() {
        Rocket::Core::SetSystemInterface(&clock);
        Rocket::Core::SetFileInterface(&files);
        Rocket::Core::SetRenderInterface(render);
        if (!Rocket::Core::Initialise()) return false;
        Rocket::Core::FontDatabase::LoadFontFace("face.ttf");
        return true;
    }
    void Stop(Scope& scope) {
        if (Rocket::Core::IsInitialised()) Rocket::Core::Shutdown();
        Rocket::Core::SetRenderInterface(nullptr);
        Rocket::Core::SetFileInterface(nullptr);
        Rocket::Core::SetSystemInterface(nullptr);
        if (render) scope.Delete(render);
        render = nullptr;
    }

    SampleContent content;
    test::RocketMemoryFiles files;
    Clock clock;
    RocketRenderInterface* render = nullptr;
};

}  // namespace tavik::bench
