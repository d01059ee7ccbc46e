#pragma once
// A markup context of the interface: a libRocket context of a size and a
// name, and the documents loaded into it from the markup system's "uidata"
// pack. Menus and HUDs hold it as a MarkupDeferredContext made in a scope,
// which destroys it; each document they load is theirs until they unload it.
//
// Threads: libRocket is not locked: single-threaded set-up and shutdown, or
// the frame's markup pass.
#include "tavik/core/interface.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

namespace Rocket::Core {
class Context;
class ElementDocument;
}  // namespace Rocket::Core

namespace tavik {

class MarkupDrawList;
class Scope;
namespace gx {
struct RenderPassViewport;
}

// A libRocket document; owned by its context, the loader's reference held by
// whoever loaded it (an Owner<MarkupDocument>).
class MarkupDocument;

class RocketContext {
public:
    // Named "%s(0x%x)" from name and this object's address, so that several
    // contexts of one kind coexist. m_context stays null when libRocket is
    // not initialised or refuses the context.
    RocketContext(u32 width, u32 height, const char* name);
    ~RocketContext();
    RocketContext(const RocketContext&) = delete;
    RocketContext& operator=(const RocketContext&) = delete;

    // Null, logged on "LibRocket" ("Failed to load document %s"), when the
    // document cannot be read.
    MarkupDocument* LoadDocument(const char* path);
    // Unloads the document from its context and gives back the caller's
    // reference; the context lets go of it at its next Update.
    void UnloadDocument(MarkupDocument* document);
    void Update();

    Rocket::Core::Context* m_context = nullptr;
};

class MarkupDeferredContext : public Interface<MarkupDeferredContext> {
public:
    // In scope, destroyed by its unwind.
    static MarkupDeferredContext* New(Scope& scope, u32 width, u32 height, const char* name);

    MarkupDocument* LoadDocument(const char* path);
    void UnloadDocument(MarkupDocument* document);
    void Update();
    // Records the context's current layout as one render into list (the
    // frame's "Scratch" scope holds everything recorded).
    void Render(Scope& scratch, MarkupDrawList& list, TextureId target, u32 width, u32 height, bool clear,
                const gx::RenderPassViewport* viewport = nullptr);
    // The libRocket context; null when it could not be made.
    Rocket::Core::Context* Native() const;

protected:
    MarkupDeferredContext() = default;
    ~MarkupDeferredContext() = default;
};

class RocketDeferredContext final : public MarkupDeferredContext, public RocketContext {
public:
    RocketDeferredContext(u32 width, u32 height, const char* name) : RocketContext(width, height, name) {}

    void Render(Scope& scratch, MarkupDrawList& list, TextureId target, u32 width, u32 height, bool clear,
                const gx::RenderPassViewport* viewport);
};

template <>
struct Implementation<MarkupDeferredContext> {
    using Type = RocketDeferredContext;
};

// The libRocket document behind a handle, and back.
Rocket::Core::ElementDocument* ToRocketDocument(MarkupDocument* document);
MarkupDocument* ToMarkupDocument(Rocket::Core::ElementDocument* document);

}  // namespace tavik
