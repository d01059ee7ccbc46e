// The launcher window: the options page drawn with our nuklear stand-in into
// a pixel buffer, presented through the engine's window (X11 with a display,
// else headless).
#include "config/command_line.h"
#include "config/config_texts.h"
#include "core/os/os.h"
#include "core/os/os_file.h"
#include "core/os/os_module.h"
#include "tavik/core/blob/asset_path.h"
#include "launcher/launcher.h"
#include "launcher/launcher_page.h"
#include "nuklear/nuklear_pixels.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"

namespace tavik {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFontHeight = 18;
constexpr u32 kCommandMemory = 64 * 1024;
constexpr u32 kPassSleepMs = 15;
// Arial is not packaged; these are, and look close to it.
constexpr const char* kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

// The context travels as the user pointer, so it has to outlive the window. Input is only valid
// between nk_input_begin and nk_input_end, which is why the loop polls events between those two
// calls.
OsWindowCallbacks InputCallbacks(nk_context* ctx) {
    OsWindowCallbacks callbacks;
    callbacks.user = ctx;
    callbacks.mousePos = [](void* user, int x, int y, bool) { nk_input_motion(static_cast<nk_context*>(user), x, y); };
    callbacks.mouseButton = [](void* user, int button, int action) {
        nk_context* ctx = static_cast<nk_context*>(user);
        nk_buttons id;
        switch (button) {
            case MouseInput::Left:
                id = NK_BUTTON_LEFT;
                break;
            case MouseInput::Right:
                id = NK_BUTTON_RIGHT;
                break;
            case MouseInput::Middle:
                id = NK_BUTTON_MIDDLE;
                break;
            default:
                return;
        }
        // The button event brings no position, so the last one reported by mousePos is used.
        const struct nk_vec2 at = ctx->input.mouse.pos;
        nk_input_button(ctx, id, static_cast<int>(at.x), static_cast<int>(at.y), action == InputAction::Press);
    };
    return callbacks;
}

// Takes the first font that loads, or returns null if none does.
NkPixelFont* LoadFont() {
    for (const char* path : kFonts)
        if (NkPixelFont* font = nk_pixelfont_create(path, kFontHeight)) return font;
    return nullptr;
}

}  // namespace

// Blocks until launch or close. The context works in a fixed block of command memory, which
// nk_init_fixed does not enlarge, and the page is rendered into a pixel buffer of kWidth by
// kHeight.
bool RunLauncherWindow(GameAppConfig& config) {
    NkPixelFont* font = LoadFont();
    void* commands = AlignedMalloc(kCommandMemory, 16, MemoryTag(0));
    u32* pixels = static_cast<u32*>(AlignedMalloc(u64{kWidth} * kHeight * 4, 16, MemoryTag(0)));
    nk_context ctx;
    nk_init_fixed(&ctx, commands, kCommandMemory, nk_pixelfont_user(font));

    bool launched = false;
    {
        // The window is made in this scope, which ends before the context its callbacks point to
        // and the pixels are released.
        LocalScope<16384> scope("Launcher");
        OsWindowParams params;
        params.width = kWidth;
        params.height = kHeight;
        params.mode = WindowMode::Window;
        params.title = "Launcher";
        OsWindow* window = OsWindow::New(scope, TaskSection::ForCurrentWorker(), params, InputCallbacks(&ctx));
        while (window->IsWindowOpen()) {
            nk_input_begin(&ctx);
            const bool quit = window->PollEvents(0, nullptr);
            nk_input_end(&ctx);
            if (quit) break;
            // The pixel buffer does not grow with the window, so the drawn area is capped: a
            // window of 1024 by 500 draws 800 by 500. The row stride stays kWidth even when less
            // is drawn.
            const int width = window->GetWidth() < kWidth ? window->GetWidth() : kWidth;
            const int height = window->GetHeight() < kHeight ? window->GetHeight() : kHeight;
            if (DrawOptionsPage(&ctx, config, width, height)) {
                launched = true;
                break;
            }
            nk_pixels_render(&ctx, pixels, width, height, kWidth, nk_rgb(30, 30, 30));
            window->PresentPixels(pixels, width, height, kWidth);
            // Must follow the rendering, which reads the commands this discards. Left out, they
            // would pile up in the fixed memory.
            nk_clear(&ctx);
            // Keeps an idle window from spinning, at no more than about 66 passes a second.
            os::SleepMs(kPassSleepMs);
        }
    }
    // The context goes before the command memory and the font it was set up with.
    nk_free(&ctx);
    AlignedFree(pixels);
    AlignedFree(commands);
    nk_pixelfont_del(font);
    return launched;
}

namespace {

// Whether content is there is judged by opening one file, the archive or the local manifest, so
// blobs.archive and blobs.dataName must be settled before the call. A path that cannot be built
// counts as no content.
bool HasContent(const BlobLoaderConfig& blobs, const char* root) {
    char path[kMaxAssetPath];
    const char* file = blobs.archive ? ArchivePath(path, root, blobs.dataName)
                                     : LocalManifestPath(path, root, blobs.dataName);
    s32 error = 0;
    os::FileHandle f = file ? os::OpenFileRead(file, &error) : os::FileHandle();
    if (!f) return false;
    os::CloseFile(f);
    return true;
}

// Started from another folder with no content there (a shell's PATH, a
// symbolic link): the content beside the program is read.
void FindContentFolder(BlobLoaderConfig& blobs) {
    // Static because blobs.rootPath keeps pointing at it after the return.
    static char s_programFolder[4096];
    // A root path already given wins, then the working folder; the program's folder comes last.
    if (blobs.rootPath[0] || HasContent(blobs, "")) return;
    if (!os::GetExecutableFolder(s_programFolder, sizeof s_programFolder) || !HasContent(blobs, s_programFolder))
        return;
    tqLogInfo(config_texts::kCommandLineChannel, "No content in the working folder: reading it from %s", s_programFolder);
    blobs.rootPath = s_programFolder;
}

}  // namespace

// Later steps overrule earlier ones: the command line, then launch.json, then the user's choices
// in the window. A value saved in launch.json therefore replaces the same one from the command
// line when the launcher is on.
bool ConfigureStartUp(GameAppConfig& config, int argc, char** argv) {
    LaunchUrlArguments url = ParseLaunchUrl(&argc, &argv);
    if (url.launched) config.blobLoader.archive = true;
    // A URL's arguments are options only; otherwise argv[0] is the program.
    if (!url.launched && argc > 0) {
        --argc;
        ++argv;
    }
    ParseCommandLine(config, argc, argv);
    // Runs after the command line, as it depends on the root path and archive setting that are in
    // force by then.
    FindContentFolder(config.blobLoader);
    bool start = true;
    if (config.launcher) {
        LoadLaunchSettings(config);
        start = RunLauncherWindow(config);
        // Closing the window saves nothing, and a failed save does not stop the start.
        if (start) SaveLaunchSettings(config);
    }
    // Released last, after the arguments have been read.
    FreeLaunchUrlArguments(url);
    return start;
}

}  // namespace tavik
