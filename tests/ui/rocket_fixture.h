/*
 * Runs documents through the kit without a disk or a screen and keeps what it asked for in plain
 * containers that tests read directly. RocketFixture installs the log, the files and the renderer,
 * initialises the kit and opens an 800 x 600 context. A test puts markup into m_files or calls
 * Load, then compares boxes, log lines or recorded calls. TearDown drops documents, then the
 * context, then shuts the kit down, while the three interfaces are still alive as members.
 */
#pragma once
// The libRocket stand-in over files in memory, with a render interface that
// records what it is asked to draw and a system interface that keeps the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "librocket/rocket_core.h"
#include "support/rocket_memory_files.h"

namespace tavik::test {

class RocketLogSystem final : public Rocket::Core::SystemInterface {
public:
    std::vector<std::string> lines;
    // Time stands still, so nothing that depends on the clock changes between updates.
    float GetElapsedTime() override { return 0; }
    bool LogMessage(Rocket::Core::Log::Type, const Rocket::Core::String& message) override {
        lines.push_back(message);
        return true;
    }
    // Counts the lines that contain the text, so a short text also matches longer messages, and a
    // line with it twice counts once.
    int Count(const std::string& text) const {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
};

class RocketRecordingRender final : public Rocket::Core::RenderInterface {
public:
    // Holds copies of the vertices and indices, because the pointers passed in belong to the
    // caller.
    struct Draw {
        std::vector<Rocket::Core::Vertex> vertices;
        std::vector<int> indices;
        Rocket::Core::TextureHandle texture = 0;
        Rocket::Core::Vector2f translation;
        bool compiled = false;
    };
    std::vector<Draw> draws;
    std::vector<Draw> compiledGeometry;  // by handle - 1
    // Switches and rectangles share one list, which keeps them in call order, for example "on" and
    // then "0,0,30,5".
    std::vector<std::string> scissor;
    std::map<std::string, Rocket::Core::Vector2i> images;  // sources LoadTexture knows
    std::vector<std::string> loads;
    int generated = 0;
    std::vector<Rocket::Core::TextureHandle> released;
    int releasedGeometry = 0;
    // While false, CompileGeometry returns 0, which tells libRocket to send the geometry through
    // RenderGeometry instead. Set it to record compiled draws.
    bool compile = false;

    void RenderGeometry(Rocket::Core::Vertex* v, int nv, int* i, int ni, Rocket::Core::TextureHandle texture,
                        const Rocket::Core::Vector2f& translation) override {
        draws.push_back({{v, v + nv}, {i, i + ni}, texture, translation, false});
    }
    Rocket::Core::CompiledGeometryHandle CompileGeometry(Rocket::Core::Vertex* v, int nv, int* i, int ni,
                                                         Rocket::Core::TextureHandle texture) override {
        if (!compile) return 0;
        compiledGeometry.push_back({{v, v + nv}, {i, i + ni}, texture, {}, true});
        // The size after the push, so handles start at 1 and 0 stays free to mean not compiled.
        return compiledGeometry.size();
    }
    void RenderCompiledGeometry(Rocket::Core::CompiledGeometryHandle g, const Rocket::Core::Vector2f& t) override {
        // Works on a copy, so the stored geometry keeps no translation from an earlier draw. A
        // handle of 0, or one not handed out, makes at() throw.
        Draw d = compiledGeometry.at(g - 1);
        d.translation = t;
        draws.push_back(d);
    }
    // Counts the call and keeps the entry, as erasing it would shift the handles that follow.
    void ReleaseCompiledGeometry(Rocket::Core::CompiledGeometryHandle) override { ++releasedGeometry; }
    void EnableScissorRegion(bool enable) override { scissor.push_back(enable ? "on" : "off"); }
    void SetScissorRegion(int x, int y, int w, int h) override {
        scissor.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                          std::to_string(h));
    }
    bool LoadTexture(Rocket::Core::TextureHandle& texture, Rocket::Core::Vector2i& dimensions,
                     const Rocket::Core::String& source) override {
        // Noted before the lookup, so sources that fail to load are listed too.
        loads.push_back(source);
        auto it = images.find(source);
        if (it == images.end()) return false;
        dimensions = it->second;
        // Loaded textures are numbered from 101 and generated ones from 1001, so a handle shows
        // where it came from. Clearing loads starts the first range again.
        texture = 100 + loads.size();
        return true;
    }
    bool GenerateTexture(Rocket::Core::TextureHandle& texture, const Rocket::Core::byte*,
                         const Rocket::Core::Vector2i&) override {
        texture = 1000 + Rocket::Core::TextureHandle(++generated);
        return true;
    }
    void ReleaseTexture(Rocket::Core::TextureHandle texture) override { released.push_back(texture); }
};

class RocketFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The interfaces go in before Initialise, which fails without a renderer.
        Rocket::Core::SetSystemInterface(&m_system);
        Rocket::Core::SetFileInterface(&m_files);
        Rocket::Core::SetRenderInterface(&m_render);
        ASSERT_TRUE(Rocket::Core::Initialise());
        m_context = Rocket::Core::CreateContext("test", {800, 600});
        ASSERT_NE(m_context, nullptr);
    }
    void TearDown() override {
        // References go before Shutdown, which reports any context still alive.
        for (Rocket::Core::ElementDocument* d : m_loaded) d->RemoveReference();
        if (m_context) m_context->RemoveReference();
        Rocket::Core::Shutdown();
    }
    // The body's inner markup in a document, updated once.
    Rocket::Core::ElementDocument* Load(const std::string& body, const std::string& sheet = "",
                                        const std::string& name = "doc.rml") {
        // A second Load with the same name replaces the file's text.
        m_files.files[name] = "<rml><head><style>" + sheet + "</style></head><body>" + body + "</body></rml>";
        Rocket::Core::ElementDocument* d = m_context->LoadDocument(name);
        if (d) m_loaded.push_back(d);
        // Styles and layout are settled here, so sizes can be read straight after Load.
        m_context->Update();
        return d;
    }
    // Border box as "x,y,w,h".
    static std::string Box(const Rocket::Core::Element* e) {
        // A missing element gives a text that no box has, so an equality check fails with a
        // readable message instead of a crash.
        if (!e) return "missing";
        const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Rocket::Core::Element::Box::BORDER);
        char text[96];
        // The %g format drops trailing zeros, so whole sizes read as "0,0,30,5".
        std::snprintf(text, sizeof(text), "%g,%g,%g,%g", at.x, at.y, e->GetOffsetWidth(), e->GetOffsetHeight());
        return text;
    }

    RocketLogSystem m_system;
    RocketMemoryFiles m_files;
    RocketRecordingRender m_render;
    Rocket::Core::Context* m_context = nullptr;
    // One reference per document, dropped in TearDown. A test that calls LoadDocument itself adds
    // its document here or releases it.
    std::vector<Rocket::Core::ElementDocument*> m_loaded;
};

}  // namespace tavik::test
