/*
 * Implements the built-in developer windows: log, performance, display, debug switches, session
 * details, quit and hide. A window's Draw first checks that the lock has a renderer, then opens
 * its ImGui window and stops early when that is not visible. Text rows for memory and displays are
 * first formatted into plain arrays by MemoryLines and DisplayLines, and Draw then lays them out.
 * Some entries are commands or switches without a window of their own, and use the open flag as
 * their input. The BuiltInWindows constructor at the end ties the switches to the atomic flags
 * below.
 */
#include "tavik/imgui/imgui_builtin_windows.h"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/gpu_pool.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/imgui/imgui_widgets.h"
#include "tavik/web/session_logger.h"
#include "tavik/web/websocket_endpoint.h"

namespace tavik {

// Atomic flags set from the menu switches built at the end of the file; g_hideHuds is reached
// through SetImGuiScreenshotMode.
constinit Atomic g_forceFeedbackOverlay{0};
constinit Atomic g_hideHuds{0};
constinit Atomic g_eternalLoading{0};

namespace {
// Icon glyphs of the merged icon font, as UTF-8.
constexpr const char* kIconTerminal = "\xef\x84\xa0";   // U+F120
constexpr const char* kIconBarChart = "\xef\x82\x80";   // U+F080
constexpr const char* kIconDesktop = "\xef\x84\x88";    // U+F108
constexpr const char* kIconEyeSlash = "\xef\x81\xb0";   // U+F070
constexpr const char* kIconEye = "\xef\x81\xae";        // U+F06E
constexpr const char* kIconHeartbeat = "\xef\x88\x9c";  // U+F21C
constexpr const char* kIconCamera = "\xef\x80\xb0";     // U+F030

// The ImGui functions have a defaulted parameter, so they do not fit a plain function pointer
// without arguments; these wrappers do.
void ShowDemo() { ImGui::ShowDemoWindow(); }
void ShowStyle() { ImGui::ShowStyleEditor(); }

// Bounds the fixed arrays of the memory tables. Tags from index 32 on are not shown.
constexpr u32 kMaxTags = 32;

// Pushes the font of a slot when the atlas has one; pops it at the end.
struct FontScope {
    // Remembers the font it pushed, so the destructor pops exactly when the constructor pushed,
    // even if the slot is empty.
    explicit FontScope(int slot) : font(ImGuiFontSlot(slot)) {
        if (font) ImGui::PushFont(font);
    }
    ~FontScope() {
        if (font) ImGui::PopFont();
    }
    ImFont* font;
};

// Divides by 1024 * 1024: 1572864 bytes give 1.5.
double Megabytes(s64 bytes) { return double(bytes) / 1048576.0; }
}  // namespace

// ---- Log -------------------------------------------------------------------

ImGuiLogWindow::ImGuiLogWindow() : ImGuiBuiltInWindow("Log", "Tools", 0, 1000, kIconTerminal) {}

// The error mark counts anywhere in the line, the warning mark only at its start. Errors are
// tested first, so "WARN: x ERROR: y" gets the error colour.
ImVec4 ImGuiLogWindow::LineColour(const char* line) {
    if (std::strstr(line, "ERROR: ")) return ImVec4(1.0f, 100.0f / 255, 100.0f / 255, 1.0f);
    if (std::strncmp(line, "WARN: ", 6) == 0) return ImVec4(1.0f, 200.0f / 255, 150.0f / 255, 1.0f);
    return ImVec4(1, 1, 1, 1);
}

void ImGuiLogWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    if (!lock.Renderer()) return;
    ImGuiWindow window(lock, *this);
    if (!window.visible) return;
    // Every log window filters alike.
    static ImGuiTextFilter s_filter;
    {
        FontScope mono(ImGuiFont::Cousine16);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
        s_filter.Draw("Filter (\"incl,-excl\") (\"error\")", 180);
        ImGui::Checkbox("Reverse", &m_reverse);
        ImGui::PopStyleVar();
    }
    ImGui::Separator();
    // A negative height tells ImGui to stop that far above the window's bottom edge, which leaves
    // room for one row of widgets below the region.
    ImGui::BeginChild("ScrollingRegion", ImVec2(0, -ImGui::GetFrameHeightWithSpacing()), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    m_text.clear();
    m_starts.clear();
    if (const InMemoryLog* log = GetMemoryLog()) {
        // Lines are copied inside the callback and drawn after it returns. The starts are offsets,
        // not pointers, because m_text may move as it grows. The + 1 copies the terminator too, so
        // that each start is a complete C string: "ab" and "cde" start at 0 and 3.
        log->GetLinesSince(0, [&](u32, const char* text) {
            m_starts.push_back(u32(m_text.size()));
            m_text.insert(m_text.end(), text, text + std::strlen(text) + 1);
        });
    }
    {
        FontScope mono(ImGuiFont::Cousine16);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));
        for (u32 start : m_starts) {
            const char* text = m_text.data() + start;
            if (!s_filter.PassFilter(text)) continue;
            ImGui::PushStyleColor(ImGuiCol_Text, LineColour(text));
            // Log text goes out unformatted, so a percent sign in a line is not taken for a
            // conversion.
            ImGui::TextUnformatted(text);
            ImGui::PopStyleColor();
        }
        ImGui::PopStyleVar();
    }
    // ImGui wants EndChild after BeginChild whatever BeginChild returned, which is why its result
    // is not tested.
    ImGui::EndChild();
}

// ---- Performance -------------------------------------------------------------

ImGuiPerfWindow::ImGuiPerfWindow() : ImGuiBuiltInWindow("Performance", "Tools", 0, 1000, kIconBarChart) {}

// Writes the total, then the major tags, then the rest by name, and returns the number of lines.
// out must have room for min(count, kMaxTags) + 1 entries, the extra one being the total.
u32 ImGuiPerfWindow::MemoryLines(s64 total, const char* const* names, const s64* usage, u32 count,
                                 ImGuiMemoryLine* out) {
    count = std::min(count, kMaxTags);
    u32 n = 0;
    const auto add = [&](ImGuiMemoryLine::Section section, const char* name, s64 bytes) {
        ImGuiMemoryLine& line = out[n++];
        line.section = section;
        // Small tags would vanish when shown in megabytes: 1000 bytes print as 0.977KB, while 1001
        // bytes already print as 0.001MB. The total and the major tags stay in megabytes whatever
        // their size.
        if (section == ImGuiMemoryLine::Other && bytes < 1001)
            std::snprintf(line.text, sizeof(line.text), "%s = %.3fKB", name, double(bytes) / 1024.0);
        else
            std::snprintf(line.text, sizeof(line.text), "%s = %.3fMB", name, Megabytes(bytes));
    };
    add(ImGuiMemoryLine::Total, "System RAM", total);
    bool taken[kMaxTags] = {};
    // This list, not the tag table, sets the order of the major lines. Names match without regard
    // to case. The break takes the first match, so a second tag of the same name ends up among the
    // others.
    for (const char* major : {"GlobalHeap", "Scope", "Native C++"}) {
        for (u32 i = 0; i < count; ++i) {
            if (taken[i] || !names[i] || strcasecmp(names[i], major) != 0) continue;
            add(ImGuiMemoryLine::Major, names[i], usage[i]);
            taken[i] = true;
            break;
        }
    }
    u32 rest[kMaxTags];
    u32 numRest = 0;
    // Tags without a name are left out altogether, which also keeps null away from strcasecmp in
    // the sort.
    for (u32 i = 0; i < count; ++i)
        if (!taken[i] && names[i]) rest[numRest++] = i;
    // Sorts indices so that names and usage stay paired. Being stable, it keeps table order for
    // names that differ only in case.
    std::stable_sort(rest, rest + numRest, [&](u32 a, u32 b) { return strcasecmp(names[a], names[b]) < 0; });
    for (u32 k = 0; k < numRest; ++k) add(ImGuiMemoryLine::Other, names[rest[k]], usage[rest[k]]);
    return n;
}

void ImGuiPerfWindow::Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) {
    if (!lock.Renderer()) return;
    // Sampling comes before the visibility test, so the history goes on filling while the window
    // is closed. Pausing freezes both the samples and the write position.
    if (!m_paused) {
        m_frameTimes[m_next] = elapsed * 1000.0f;
        // The write position wraps at kSamples, so a full ring overwrites its oldest sample.
        m_next = (m_next + 1) % kSamples;
    }
    ImGuiWindow window(lock, *this);
    if (!window.visible) return;
    const float rate = ImGui::GetIO().Framerate;
    // At a rate of 60 this prints 16.667 ms; the test keeps a rate of zero from dividing.
    ImGui::Text("Average %.3f ms/frame (%.1f FPS)", rate > 0 ? 1000.0f / rate : 0.0f, rate);
    const float checkboxes = 100.0f;
    // The ring is plotted from FirstSample() on. The scale ends at 33.3 ms, one frame at 30 FPS,
    // so slower frames reach the top. The "##" hides the label but still gives the widget an id,
    // and the width stays at least 1 when the window is narrower than the checkboxes.
    ImGui::PlotHistogram("##Frame Times", m_frameTimes, int(kSamples), int(FirstSample()), "Frame Times", 0.0f,
                         100.0f / 3.0f, ImVec2(std::max(ImGui::GetContentRegionAvail().x - checkboxes, 1.0f), 80));
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::Checkbox("Pause", &m_paused);
    ImGui::Checkbox("Scroll", &m_scroll);
    ImGui::EndGroup();

    if (ImGui::CollapsingHeader("Memory Stats")) {
        const char* names[kMaxTags];
        s64 usage[kMaxTags];
        // The count is signed, so it is raised to 0 before the cast; -1 would otherwise turn into
        // a huge unsigned number and be cut to 32 tags that do not exist.
        const u32 count = std::min(u32(std::max(GetMemoryTagCount(), 0)), kMaxTags);
        for (u32 i = 0; i < count; ++i) {
            names[i] = GetMemoryTagName(i);
            usage[i] = GetMemoryUsage(i);
        }
        // One entry more than the tags, for the total that MemoryLines writes first.
        ImGuiMemoryLine lines[kMaxTags + 1];
        const u32 n = MemoryLines(GetTotalMemoryUsage(), names, usage, count, lines);
        bool indented = false, separated = false;
        // Relies on the section order of MemoryLines: the indent starts at the first line after
        // the total and the separator comes before the first Other line, once each.
        for (u32 i = 0; i < n; ++i) {
            if (lines[i].section != ImGuiMemoryLine::Total && !indented) {
                ImGui::Indent();
                indented = true;
            }
            if (lines[i].section == ImGuiMemoryLine::Other && !separated) {
                ImGui::Separator();
                separated = true;
            }
            ImGui::TextUnformatted(lines[i].text);
        }
        // Undone only if it was done; with no tags the total is the sole line and nothing was
        // indented.
        if (indented) ImGui::Unindent();
    }
    if (device && ImGui::CollapsingHeader("GPU Memory Stats")) {
        const gx::GpuStats stats = device->GetStats();
        ImGui::Text("physical memory = %d", int(stats.physicalMemory));
        ImGui::Text("maximum memory = %d", int(stats.maximumMemory));
        ImGui::Text("safe memory = %d", int(stats.safeMemory));
        ImGui::Text("current memory usage = %d", int(stats.currentMemoryUsage));
        ImGui::Separator();
        // The GPU table keeps no total of its own: the row shows the heap's.
        ImGui::Text("%s = %.3f", "GPU RAM", Megabytes(GetTotalMemoryUsage()));
        // Clamped like the heap's tag count above, although no array is filled here: names and
        // usage are read row by row.
        const u32 count = std::min(u32(std::max(GetGpuMemoryTagCount(), 0)), kMaxTags);
        for (u32 i = 0; i < count; ++i) {
            const char* name = GetGpuMemoryTagName(i);
            ImGui::Text("%s = %.3f", name ? name : "", Megabytes(GetGpuMemoryUsage(i)));
        }
    }
    if (ImGui::CollapsingHeader("GPU Stats")) {
        if (device) DrawGpuStats(device->GetStats());
        // The checkbox edits a local copy, and the setter runs only in the frame of a click. This
        // part works without a device too.
        bool markers = gx::PerDrawMarkersEnabled();
        if (ImGui::Checkbox("Enable per-draw markers", &markers)) gx::SetPerDrawMarkersEnabled(markers);
    }
}

void ImGuiPerfWindow::DrawGpuStats(const gx::GpuStats& stats) {
    // With no draws the whole table is dropped, including the constant buffer lines below.
    if (stats.drawCount == 0) return;
    const struct {
        const char* format;
        u32 value;
    } lines[] = {
        {"triCount = %d", stats.triCount},
        {"lineCount = %d", stats.lineCount},
        {"pointCount = %d", stats.pointCount},
        {"vertCount = %d", stats.vertCount},
        {"drawCount = %d", stats.drawCount},
        {"texturesCount = %d", stats.texturesCount},
        {"constantsCount = %d", stats.constantsCount},
        {"samplersCount = %d", stats.samplersCount},
        {"renderTargetsCount = %d", stats.renderTargetsCount},
        {"vertexBuffersCount = %d", stats.vertexBuffersCount},
        {"indexBufferCount = %d", stats.indexBufferCount},
        {"shaderCount = %d", stats.shaderCount},
        // This device has no pipeline objects: its four state kinds instead.
        {"inputAssemblerCount = %d", stats.inputAssemblerCount},
        {"rasterCount = %d", stats.rasterCount},
        {"depthTestCount = %d", stats.depthTestCount},
        {"blendCount = %d", stats.blendCount},
        {"cbUpdateCount = %d", stats.cbUpdateCount},
    };
    for (const auto& line : lines) ImGui::Text(line.format, int(line.value));
    // The test avoids dividing by zero when no constant buffer was looked up or uploaded. The rate
    // is hits over both: 90 hits and 10 uploads print 90.0%.
    if (stats.cbCacheHit + stats.cbUploads != 0) {
        ImGui::Text("cbUploads = %d", int(stats.cbUploads));
        ImGui::Text("cbCacheHit = %.1f%%", double(stats.cbCacheHit) * 100.0 / double(stats.cbCacheHit + stats.cbUploads));
    }
}

// ---- Display -------------------------------------------------------------------

const char* DisplayFlagsString(u32 flag) {
    // Takes a single bit, not a mask: 0x4 passes, 0x6 and 0 do not. Both failures return an empty
    // string instead of null, so callers can hand the result straight to a "%s".
    if (!tqVerifyMsg(std::popcount(flag) == 1, "CountBitsSet(flag) == 1")) return "";
    const char* text = gx::DisplayFlagText(flag);
    if (!tqVerifyMsg(text != nullptr, "false")) return "";
    return text;
}

namespace {
// The shader model's name; null for a number that is none.
const char* ShaderModelName(u32 level) {
    // The levels are listed one by one, so a number between them such as 0x32 gives null, and
    // DrawCapabilities then leaves the row out.
    switch (level) {
        case 0x20: case 0x21: case 0x22: case 0x30: case 0x31:
        case 0x40: case 0x41: case 0x50: case 0x51: case 0x52:
            return gx::GpuFeatureLevelName(level);
        default:
            return nullptr;
    }
}

// Declared apart from its definition because GCC does not accept the attribute on a definition. It
// lets the compiler check the arguments against the format.
void Cell(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Cell(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ImGui::TextV(format, args);
    va_end(args);
    // Moves on after the text, so a cell that a caller skips leaves no gap: the next one takes its
    // place.
    ImGui::NextColumn();
}

// Fills a four-column grid row by row in call order. The closing Columns(1) returns to normal
// layout, which what is drawn afterwards depends on.
void DrawAdapter(const gx::AdapterInfo& a) {
    ImGui::CopyableText(a.name ? a.name : "");
    ImGui::Columns(4, nullptr, false);
    Cell("VendorId %04X", a.vendorId);
    Cell("DeviceId %04X", a.deviceId);
    Cell("Revision %04X", a.revision);
    Cell("SubSysId %04X", a.subSysId);
    Cell("LUID %016llX", static_cast<unsigned long long>(a.luid));
    // The shift turns bytes into megabytes: 8589934592 >> 20 is 8192. It comes before the cast to
    // int, which could not hold the byte count.
    Cell("VideoMemory  %dMB", int(a.videoMemory >> 20));
    Cell("SystemMemory %dMB", int(a.systemMemory >> 20));
    Cell("SharedMemory %dMB", int(a.sharedMemory >> 20));
    Cell("GFLOPS %.3f", double(a.gflops));
    Cell("Cores %d", int(a.cores));
    Cell("Units %d", int(a.units));
    Cell("Shader %.3fMHz", a.shaderClock * 0.001);
    Cell("Memory %.3fMHz", a.memoryClock * 0.001);
    // Bandwidth and lanes are skipped when zero, so the cells after them move up.
    if (a.memoryBandwidth) Cell("Memory %.3fGBps", a.memoryBandwidth / 1024.0);
    if (a.pcieLanes) Cell("PCIe%dx", int(a.pcieLanes));
    // The three traits below do take a cell when they do not apply, an empty one, so their places
    // relative to each other stay fixed.
    Cell("%s", a.mobile ? "Mobile" : "");
    Cell("%s", a.integrated ? "Integrated" : "");
    Cell("%s", a.professional ? "Professional" : "");
    ImGui::Columns(1);
}

void DrawCapabilities(const gx::GpuCapabilities& caps) {
    ImGui::Separator();
    if (const char* model = ShaderModelName(caps.featureLevel)) ImGui::TextUnformatted(model);
    ImGui::Columns(4, nullptr, false);
    if (caps.deferredContexts) Cell("Deferred contexts: %d", int(caps.deferredContexts));
    if (caps.computeContexts) Cell("Compute contexts: %d", int(caps.computeContexts));
    if (caps.dmaContexts) Cell("DMA contexts: %d", int(caps.dmaContexts));
    // Capability names run from bit 0 upwards, and the first null name ends the loop.
    for (u32 bit = 0; const char* name = gx::GpuCapabilityFlags::Name(bit); ++bit)
        if (caps.flags & (1u << bit)) Cell("%s", name);
    ImGui::Columns(1);
    ImGui::Separator();
    ImGui::Columns(4, nullptr, false);
    const char* format = gx::TextureFormatName(gx::TextureFormat(caps.displayFormat));
    Cell("Display format: %s", format ? format : "");
    // Passes one set bit at a time, as DisplayFlagsString demands.
    for (u32 bit = 0; bit < 32; ++bit)
        if (caps.displayMode & (1u << bit)) Cell("%s", DisplayFlagsString(1u << bit));
    ImGui::Columns(1);
}
}  // namespace

ImGuiDisplayWindow::ImGuiDisplayWindow() : ImGuiBuiltInWindow("Display", "Hardware", 1000, 1000, kIconDesktop) {}

// Fills out with at most kMaxDisplayLines rows and returns how many were written. The direct
// connection row comes first, then one row for each flag by rising bit, then the luminance rows.
// Flags that no longer fit are dropped.
u32 ImGuiDisplayWindow::DisplayLines(const gx::DisplayInfo& display, bool direct, Line* out) {
    u32 n = 0;
    if (direct) std::snprintf(out[n++], sizeof(Line), "%s", "Direct adapter connection");
    for (u32 bit = 0; bit < 32 && n < kMaxDisplayLines; ++bit)
        if (display.flags & (1u << bit)) std::snprintf(out[n++], sizeof(Line), "%s", DisplayFlagsString(1u << bit));
    // Asks for three free rows up front, so the minimum, maximum and average appear together or
    // not at all. The single "unknown" row is held to the same test.
    if ((display.flags & gx::DisplayFlags::kHdrMask) && n + 3 <= kMaxDisplayLines) {
        // Three zeros are read as a display that reported nothing; one nonzero value is enough to
        // print all three.
        if (display.minLuminance == 0 && display.maxLuminance == 0 && display.averageLuminance == 0) {
            std::snprintf(out[n++], sizeof(Line), "%s", "Unknown HDR luminance capabilities");
        } else {
            std::snprintf(out[n++], sizeof(Line), "Min Luminance: %fnits", display.minLuminance);
            std::snprintf(out[n++], sizeof(Line), "Max Luminance: %fnits", display.maxLuminance);
            std::snprintf(out[n++], sizeof(Line), "Average Luminance: %fnits", display.averageLuminance);
        }
    }
    return n;
}

void ImGuiDisplayWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice* device) {
    if (!lock.Renderer()) return;
    ImGuiWindow window(lock, *this);
    if (!window.visible || !device) return;
    const gx::AdapterInfo* adapter = gx::GetAdapterInfo(*device);
    if (ImGui::CollapsingHeader("GPU Capabilities")) {
        if (adapter) DrawAdapter(*adapter);
        DrawCapabilities(device->GetCapabilities());
    }
    if (ImGui::CollapsingHeader("Displays")) {
        const ArrayView<const gx::DisplayInfo> displays = gx::GetDisplayInfos(*device);
        for (u32 i = 0; i < displays.Size(); ++i) {
            const gx::DisplayInfo& d = displays[i];
            // Two displays may carry the same name; the index in the id stack keeps their widgets
            // apart.
            ImGui::PushID(int(i));
            // Takes the friendly name if it has text, else the device name, else an empty string.
            ImGui::CopyableText(d.friendlyName && *d.friendlyName ? d.friendlyName : d.deviceName ? d.deviceName : "");
            // Direct means that the adapter's own list of display indices contains this one.
            // Without adapter information it stays false.
            bool direct = false;
            if (adapter)
                for (u32 k = 0; k < adapter->displays.Size(); ++k) direct = direct || adapter->displays[k] == i;
            Line lines[kMaxDisplayLines];
            const u32 n = DisplayLines(d, direct, lines);
            ImGui::Columns(3, nullptr, false);
            for (u32 k = 0; k < n; ++k) Cell("%s", lines[k]);
            ImGui::Columns(1);
            ImGui::PopID();
        }
    }
}

// ---- Debug Control and Analytics --------------------------------------------------

namespace {
// ImGui edits a copy, and the switch is written only when the box was clicked, so drawing the
// window alone changes nothing.
void SwitchBox(const char* label, LogSwitch& logSwitch) {
    bool on = logSwitch.On();
    if (ImGui::Checkbox(label, &on)) logSwitch.Set(on);
}
// The same for an atomic flag: a nonzero value shows as ticked, and a click stores 1 or 0.
void SwitchBox(const char* label, Atomic& flag) {
    bool on = int(flag) != 0;
    if (ImGui::Checkbox(label, &on)) flag = on ? 1 : 0;
}
}  // namespace

void ImGuiDebugControlWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    if (!lock.Renderer()) return;
    ImGuiWindow window(lock, *this, 1, 520, 600);
    if (!window.visible) return;
    SwitchBox("SessionLogger", g_sessionLoggerLog);
    SwitchBox("SessionLoggerDebug", g_sessionLoggerDebugLog);
    SwitchBox("Webby", g_webbyLogging);
    SwitchBox("BlobLoader", g_logBlobLoader);
    SwitchBox("Pool", g_logPool);
}

// Without a session logger the menu entry is greyed out, since DrawMenuBar passes this to ImGui
// and checks it again before toggling.
bool ImGuiSessionWindow::IsEnabled() const { return g_sessionlogger.load() != nullptr; }

int ImGuiSessionWindow::GetWindowFlags() const { return ImGuiWindowFlags_AlwaysAutoResize; }

void ImGuiSessionWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    // Loaded once, so that the null test and all later uses see the same logger.
    SessionLogger* logger = g_sessionlogger.load();
    if (!lock.Renderer() || !logger) return;
    // Held until the function returns, because the URL and the parameters are read in place,
    // without copying.
    FutexLock held(logger->m_lock);
    ImGuiWindow window(lock, *this, 1, 520, 600);
    if (!window.visible) return;
    // The blanks widen the auto-sized window.
    ImGui::TextUnformatted("SessionLogger details                                                  ");
    ImGui::Text("URL:%s", logger->URL.c_str());
    ImGui::Text("Batchsize = %d", 20);
    ImGui::Columns(2, "mycolumns", false);
    ImGui::Separator();
    ImGui::TextUnformatted("Tag");
    ImGui::NextColumn();
    ImGui::TextUnformatted("Value");
    ImGui::NextColumn();
    ImGui::SetColumnOffset(1, 50);
    ImGui::Separator();
    for (const auto& [tag, value] : logger->m_parameters) {
        ImGui::TextUnformatted(tag.c_str());
        ImGui::NextColumn();
        // The value goes through "%s", so percent signs in it are printed as they are.
        ImGui::TextWrapped("%s", value.c_str());
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
}

void ImGuiQuit::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    if (!lock.Renderer()) return;
    // The menu item is a command: it asks, and the window closes again.
    if (IsOpen()) {
        ImGui::OpenPopup("Quit?");
        SetOpen(false);
    }
    // ImGui itself remembers that the popup is open. This therefore runs with the window's flag
    // closed again as well, and the question stays up until a button closes it.
    if (ImGui::BeginPopupModal("Quit?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Are you sure?\n\n");
        ImGui::Separator();
        if (ImGui::Button("Quit", ImVec2(120, 0))) {
            ImGui::CloseCurrentPopup();
            // Nothing here clears the flag again. ImGuiDevToolsImpl::Draw copies it before it
            // draws the windows, so the request shows there one frame after the click.
            m_quit = true;
        }
        // Refers to the item just before it, so Quit is the button that has the focus when the
        // popup appears.
        ImGui::SetItemDefaultFocus();
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

ImGuiHide::ImGuiHide() : ImGuiBuiltInWindow("Hide ImGui", "Tools", 0, 1000, kIconEye) {}

// The menu prints this where a key shortcut would stand, so the entry shows its current state as
// an icon.
const char* ImGuiHide::GetShortcut() const { return m_hidden ? kIconEyeSlash : kIconEye; }

// Works as a toggle: the menu opens the entry, this flips the state once and closes it again.
// Without the SetOpen(false) the state would flip on each frame.
void ImGuiHide::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    ImGuiRenderer* renderer = lock.Renderer();
    if (!renderer || !IsOpen()) return;
    m_hidden = !m_hidden;
    renderer->SetClosedMode(m_hidden ? ImGuiRenderer::Off : ImGuiRenderer::Minimal);
    renderer->SetOpenMode(ImGuiRenderer::Full);
    SetOpen(false);
}

// Passes on the open state in each drawn frame, not only on a change. A flag that other code sets
// directly is therefore overwritten at the next Draw.
void ImGuiSwitchWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    if (lock.Renderer()) m_set(IsOpen());
}

// The lambdas capture nothing and so convert to the plain function pointers that a switch window
// calls with its open state.
ImGuiDevToolsImpl::BuiltInWindows::BuiltInWindows()
    : forceFeedback("Force Feedback Tuning", "Hardware", 1000, kIconHeartbeat,
                    [](bool on) { g_forceFeedbackOverlay = on ? 1 : 0; }),
      hideHuds("Hide HUDs", "Tools", 0, kIconCamera, &SetImGuiScreenshotMode),
      eternalLoading("Eternal Loading", "Tools", 0, kIconCamera, [](bool on) { g_eternalLoading = on ? 1 : 0; }),
      demo("ImGui Demo", "Tools", 0, 1100, nullptr, &ShowDemo),
      style("ImGui Style Editor", "Tools", 0, 1100, nullptr, &ShowStyle) {}

}  // namespace tavik
