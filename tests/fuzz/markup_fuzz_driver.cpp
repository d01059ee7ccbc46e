#include "fuzz/markup_fuzz_driver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "librocket/rocket_core.h"
#include "support/rocket_memory_files.h"
#include "tavik/ui/markup_image.h"

namespace tavik::fuzz {

namespace {

using MarkupFuzzFiles = test::RocketMemoryFiles;

// The game's markup face: the sample content packs this DejaVu face as
// "font/Viga-Regular.otf". Read once; every input lays its text out in it.
constexpr const char* kFacePath = "font/Viga-Regular.otf";

const std::string& MarkupFace() {
    static const std::string s_face = [] {
        std::ifstream in(TAVIK_MARKUP_FACE, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return s_face;
}

class MarkupFuzzSystem final : public Rocket::Core::SystemInterface {
public:
    float GetElapsedTime() override { return 0; }
};

// Takes everything and compiles every other batch, so both paths run.
class MarkupFuzzRender final : public Rocket::Core::RenderInterface {
public:
    void RenderGeometry(Rocket::Core::Vertex* v, int nv, int* i, int ni, Rocket::Core::TextureHandle,
                        const Rocket::Core::Vector2f&) override {
        for (int k = 0; k < ni; ++k)
            if (i[k] < 0 || i[k] >= nv) ++badIndices;
        (void)v;
    }
    Rocket::Core::CompiledGeometryHandle CompileGeometry(Rocket::Core::Vertex*, int, int*, int,
                                                         Rocket::Core::TextureHandle) override {
        return (++m_compiles & 1) ? Rocket::Core::CompiledGeometryHandle(m_compiles) : 0;
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(int, int, int, int) override {}
    // The image the document shows, decoded as the engine's interface does.
    bool LoadTexture(Rocket::Core::TextureHandle& t, Rocket::Core::Vector2i& d,
                     const Rocket::Core::String& source) override {
        Rocket::Core::FileInterface* files = Rocket::Core::GetFileInterface();
        const Rocket::Core::FileHandle file = files ? files->Open(source) : 0;
        if (!file) return false;
        std::string bytes(files->Length(file), '\0');
        const size_t read = files->Read(bytes.data(), bytes.size(), file);
        files->Close(file);
        u32 w = 0, h = 0;
        u8* pixels = DecodeMarkupImage(reinterpret_cast<const u8*>(bytes.data()), read, &w, &h);
        if (!pixels) return false;
        // The last texel is there to read.
        volatile u8 last = pixels[u64(w) * h * 4 - 1];
        (void)last;
        FreeMarkupImage(pixels);
        t = ++m_textures;
        d = {int(w), int(h)};
        return true;
    }
    bool GenerateTexture(Rocket::Core::TextureHandle& t, const Rocket::Core::byte*, const Rocket::Core::Vector2i&) override {
        t = ++m_textures;
        return true;
    }
    int badIndices = 0;

private:
    int m_compiles = 0;
    Rocket::Core::TextureHandle m_textures = 0;
};

void RunMarkupDocument(Rocket::Core::Context& context, const char* path) {
    Rocket::Core::ElementDocument* document = context.LoadDocument(path);
    if (!document) return;
    context.Update();
    context.Render();
    // The markup written back reads again, and a change lays out again.
    const std::string inner = document->GetInnerRML();
    document->SetInnerRML(inner);
    if (Rocket::Core::Element* first = document->GetChild(0)) {
        Rocket::Core::Element* copy = first->Clone();
        document->AppendChild(copy);
        copy->RemoveReference();
        first->SetProperty("width", "50%");
    }
    context.Update();
    context.Render();
    context.UnloadDocument(document);
    document->RemoveReference();
}

}  // namespace

bool RunMarkupInput(const u8* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    MarkupFuzzFiles files;
    MarkupFuzzSystem system;
    MarkupFuzzRender render;
    files.files["ui/whole.rml"] = input;
    // The body's text is set in the face unless the input's sheet says otherwise.
    files.files["ui/body.rml"] =
        "<rml><head><style>body { font-family: DejaVu Sans; font-size: 14px; }</style>"
        "<link type=\"text/rcss\" href=\"sheet.rcss\"/></head><body>" +
        input + "</body></rml>";
    files.files["ui/sheet.rcss"] = input;
    // The input as the image a page shows.
    files.files["ui/image.rml"] = "<rml><body><img src=\"picture.png\"/></body></rml>";
    files.files["ui/picture.png"] = input;
    Rocket::Core::SetSystemInterface(&system);
    Rocket::Core::SetFileInterface(&files);
    Rocket::Core::SetRenderInterface(&render);
    files.files[kFacePath] = MarkupFace();
    if (!Rocket::Core::Initialise()) return false;
    if (!Rocket::Core::FontDatabase::LoadFontFace(kFacePath)) {
        Rocket::Core::Shutdown();
        return false;
    }
    Rocket::Core::Context* context = Rocket::Core::CreateContext("fuzz", {640, 480});
    if (context) {
        RunMarkupDocument(*context, "ui/whole.rml");
        RunMarkupDocument(*context, "ui/body.rml");
        RunMarkupDocument(*context, "ui/image.rml");
        context->RemoveReference();
    }
    const bool clean = Rocket::Core::GetNumContexts() == 0 && render.badIndices == 0;
    Rocket::Core::Shutdown();
    return clean && context;
}

}  // namespace tavik::fuzz
