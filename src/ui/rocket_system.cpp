/*
 * Starts and stops libRocket and gives it its clock, its log and its files. RocketSystem installs
 * its three interfaces and initialises the library; LoadUiData then opens the packs and loads the
 * fonts, which must happen before any document is loaded. File access works on the pack's image in
 * memory, through small heap handles that hold a read position. Only one system can be active at a
 * time: g_rocketSystem names it, and a second one stays idle.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/timer/timer.h"
#include "tavik/core/service_life.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/ui/markup_system.h"

namespace tavik {

namespace {

// The pack, or null after logging why not.
FilePack* OpenMarkupPack(BlobLoader& blobs, const char* name) {
    // The pointer is taken out of the local owner before that is cleared. The caller stores it in
    // an owner of its own, and ReleaseMarkupPack finally releases it.
    Owner<FilePack> pack = blobs.OpenPack(name);
    FilePack* p = pack.Get();
    pack = nullptr;
    if (!p) tqLogWarn("Markup", "Markup pack \"%s\" not found\n", name);
    return p;
}

// What Open hands to libRocket: the pack's file image and a read position.
struct MarkupFileHandle {
    // Points straight at the data OpenRead returned, with no copy made, so it may be used only
    // until entry is closed.
    const u8* data;
    u32 size;
    // May lie beyond size after a Seek; Read then returns nothing.
    u32 position;
    void* entry;
};

MarkupFileHandle* MarkupHandleOf(Rocket::Core::FileHandle file) { return reinterpret_cast<MarkupFileHandle*>(file); }

void ReleaseMarkupPack(Owner<FilePack>& pack) {
    FilePack* p = pack.Get();
    pack = nullptr;
    if (p) p->Release();
}

}  // namespace

RocketSystem* g_rocketSystem = nullptr;
constinit Atomic dbg_rocketInitialized{0};

RocketSystem::RocketSystem(Scope& scope, Timer& timer, BlobLoader& blobs, gx::GpuDevice& device, AssetScope& assets,
                           const TaskSection& guiThread)
    : m_timer(&timer),
      m_blobs(&blobs),
      m_device(&device),
      m_assets(&assets),
      m_guiThread(TaskSection::FromMask(guiThread.WorkersUsed())),
      m_systemInterface(&timer),
      m_renderInterface(scope, &device, &assets, guiThread.WorkersUsed()) {
    internal::ReportServiceLife("MarkupSystem", this, true);
    // The flag goes from 0 to 1 in one atomic step, so of two systems built at the same moment
    // only one sees success.
    const bool first = dbg_rocketInitialized.SetIfEqual(1, 0);
    tqAssertMsg(first, "dbg_rocketInitialized.SetIfEqual(1,0)");
    // A second system would pull the kit from under the first: it stays idle.
    if (!tqVerifyMsg(g_rocketSystem == nullptr, "g_rocketSystem == 0") || !first) return;
    g_rocketSystem = this;
    // The interfaces have to be installed before Initialise, which already uses them. They are
    // members of this object, so they are still alive when the destructor calls Shutdown.
    Rocket::Core::SetSystemInterface(&m_systemInterface);
    Rocket::Core::SetFileInterface(&m_fileInterface);
    Rocket::Core::SetRenderInterface(&m_renderInterface);
    Rocket::Core::Initialise();
    m_fontsLoaded = false;
}

RocketSystem::~RocketSystem() {
    internal::ReportServiceLife("MarkupSystem", this, false);
    ReleaseMarkupPack(m_documentPack);
    // An idle second system leaves here and so cannot shut the library down under the active one.
    // Its own document pack has already been released above.
    if (!tqVerifyMsg(g_rocketSystem == this, "g_rocketSystem == this")) return;
    // Every context of the interface is gone by now; the kit reports any left.
    Rocket::Core::Shutdown();
    g_rocketSystem = nullptr;
    tqAssertMsg(dbg_rocketInitialized.SetIfEqual(0, 1), "dbg_rocketInitialized.SetIfEqual(0,1)");
}

// Can be called again: a pack that is already open is kept, and one that was not found is tried
// once more. The packs come before the fonts, because font files are read through the file
// interface's pack.
void MarkupSystem::LoadUiData(BlobLoader& blobs) {
    auto& self = *static_cast<RocketSystem*>(this);
    if (!self.m_fileInterface.m_pack) self.m_fileInterface.m_pack = OpenMarkupPack(blobs, "uidata");
    if (!self.m_documentPack) self.m_documentPack = OpenMarkupPack(blobs, "uidata_mds");
    LoadFonts();
}

void MarkupSystem::LoadFonts() {
    auto& self = *static_cast<RocketSystem*>(this);
    if (self.m_fontsLoaded) return;
    // Set before anything is loaded, so fonts are attempted once per system, however many of them
    // succeed.
    self.m_fontsLoaded = true;
    // The pack's family list names the faces that draw the documents'
    // families; without one each face loads under its own family.
    if (FilePack* pack = self.m_fileInterface.m_pack.Get()) {
        const u8* data = nullptr;
        u32 size = 0;
        if (void* entry = pack->OpenRead(kFontFamiliesFile, &data, &size, true)) {
            LoadFontFamilies(reinterpret_cast<const char*>(data), size);
            // Closed only after parsing, as the parser reads the text directly from the pack's
            // data.
            pack->Close(entry);
            return;
        }
    }
    static const char* const kFaces[] = {"font/DS-Digital-Bold-Fixed.ttf", "font/HOMOARAK.TTF", "font/galgabi.ttf",
                                         "font/Pirulen.ttf", "font/Viga-Regular.otf"};
    // A face that fails is logged by the kit; the others still load.
    for (const char* face : kFaces) Rocket::Core::FontDatabase::LoadFontFace(face);
}

// Reads one face per line from text that need not end in a zero byte. A bad line is logged and
// skipped, and the rest still load.
void LoadFontFamilies(const char* text, u32 size) {
    constexpr u32 kMaxLine = 512;
    const char* end = text + size;
    u32 number = 0;
    while (text < end) {
        const char* eol = static_cast<const char*>(memchr(text, '\n', size_t(end - text)));
        // The last line may lack a newline; it then runs to the end of the text.
        if (!eol) eol = end;
        // Blank lines and comments are counted too, so the number in the warning matches the line
        // in the file.
        ++number;
        std::string_view line(text, size_t(eol - text));
        text = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        // family|weight|file
        const size_t a = line.find('|');
        // In "Viga|bold|font/Viga-Regular.otf", a is 4 and b is 9, so the weight is the 4
        // characters from 5 and the file starts at 10. Any further bar becomes part of the file
        // name.
        const size_t b = a == std::string_view::npos ? a : line.find('|', a + 1);
        const std::string_view weight = b == std::string_view::npos ? "" : line.substr(a + 1, b - a - 1);
        // Rejects overlong lines, fewer than two bars, an empty family, an empty file and an
        // unknown weight. The missing second bar is tested before b + 1 is used.
        if (line.size() > kMaxLine || b == std::string_view::npos || a == 0 || b + 1 == line.size() ||
            (weight != "normal" && weight != "bold")) {
            tqLogWarn("Markup", "%s line %u is not \"family|normal or bold|file\": left out", kFontFamiliesFile,
                      number);
            continue;
        }
        Rocket::Core::FontDatabase::LoadFontFace(
            Rocket::Core::String(line.substr(b + 1)), Rocket::Core::String(line.substr(0, a)),
            Rocket::Core::Font::STYLE_NORMAL,
            weight == "bold" ? Rocket::Core::Font::WEIGHT_BOLD : Rocket::Core::Font::WEIGHT_NORMAL);
    }
}

void MarkupSystem::Submit(gx::GpuContext& context, const MarkupDrawList& list) { DeferredGuiSubmit(context, list); }

// Both getters lend the pointer without giving up ownership, and return null while the pack is not
// open.
FilePack* MarkupSystem::UiPack() const { return static_cast<const RocketSystem*>(this)->m_fileInterface.m_pack.Get(); }
FilePack* MarkupSystem::DocumentPack() const { return static_cast<const RocketSystem*>(this)->m_documentPack.Get(); }

float RocketSystemInterface::GetElapsedTime() { return m_timer ? float(m_timer->Seconds()) : 0.0f; }

// Text goes through "%s", so a percent sign in a message is not taken as a format. Returning true
// tells libRocket to carry on rather than break into the debugger.
bool RocketSystemInterface::LogMessage(Rocket::Core::Log::Type type, const Rocket::Core::String& message) {
    // A warning is the content's to mend (a family without a face).
    if (type == Rocket::Core::Log::LT_WARNING)
        tqLogWarn("LibRocket", "%s", message.c_str());
    else
        tqLogInfo("LibRocket", "%s", message.c_str());
    return true;
}

// Runs after the body of the RocketSystem destructor, so the pack is still open while Shutdown
// closes its files.
RocketFileInterface::~RocketFileInterface() { ReleaseMarkupPack(m_pack); }

Rocket::Core::FileHandle RocketFileInterface::Open(const Rocket::Core::String& path) {
    FilePack* pack = m_pack.Get();
    // Documents are loaded only after LoadUiData.
    if (!tqVerifyMsg(pack, "p")) return 0;
    const u8* data = nullptr;
    u32 size = 0;
    void* entry = pack->OpenRead(path.c_str(), &data, &size, true);
    if (!entry) return 0;
    auto* handle = static_cast<MarkupFileHandle*>(AlignedMalloc(sizeof(MarkupFileHandle), 8, memory_tags::kMarkup));
    // The entry is already open at this point and has to be closed again, as no handle will exist
    // to close it later.
    if (!handle) {
        pack->Close(entry);
        return 0;
    }
    *handle = MarkupFileHandle{data, size, 0, entry};
    return reinterpret_cast<Rocket::Core::FileHandle>(handle);
}

void RocketFileInterface::Close(Rocket::Core::FileHandle file) {
    MarkupFileHandle* handle = MarkupHandleOf(file);
    if (!handle) return;
    // The handle is freed even if the pack is already gone; only the entry's close depends on it.
    if (FilePack* pack = m_pack.Get()) pack->Close(handle->entry);
    AlignedFree(handle);
}

size_t RocketFileInterface::Read(void* buffer, size_t size, Rocket::Core::FileHandle file) {
    MarkupFileHandle* handle = MarkupHandleOf(file);
    // The position test also protects the subtraction below: with size 100 and position 150 it
    // would wrap to 4294967246.
    if (!handle || !buffer || handle->position >= handle->size) return 0;
    // At position 90 of 100 bytes, a request for 64 returns 10.
    const size_t count = std::min<size_t>(size, handle->size - handle->position);
    memcpy(buffer, handle->data + handle->position, count);
    handle->position += u32(count);
    return count;
}

// Origins 0, 1 and 2 count from the start, the current position and the end. With size 100, an
// offset of -20 from the end gives position 80. A refused seek leaves the position unchanged.
bool RocketFileInterface::Seek(Rocket::Core::FileHandle file, long offset, int origin) {
    MarkupFileHandle* handle = MarkupHandleOf(file);
    if (!handle) return false;
    s64 base = 0;
    if (origin == 1)
        base = handle->position;
    else if (origin == 2)
        base = handle->size;
    else
        tqAssertMsg(origin == 0, "false");
    // Past the end reads nothing; before the start or beyond 32 bits is refused.
    const s64 to = base + s64(offset);
    if (to < 0 || to > s64(0xFFFFFFFFu)) return false;
    handle->position = u32(to);
    return true;
}

// Gives the position as Seek left it, even past the end. LoadTexture seeks to the end and calls
// this to learn a file's length.
size_t RocketFileInterface::Tell(Rocket::Core::FileHandle file) {
    const MarkupFileHandle* handle = MarkupHandleOf(file);
    return handle ? handle->position : 0;
}

size_t RocketFileInterface::Length(Rocket::Core::FileHandle file) {
    const MarkupFileHandle* handle = MarkupHandleOf(file);
    return handle ? handle->size : 0;
}

}  // namespace tavik
