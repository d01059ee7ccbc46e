/*
 * Keeps a libRocket context for the UI and turns what it shows into draw data for a later render
 * task. RocketContext holds the reference to the kit's context, and RocketDeferredContext adds
 * Render, which records one frame into scratch memory and pushes it onto a MarkupDrawList. The
 * MarkupDeferredContext methods cast themselves to that class and forward. libRocket must be
 * initialised before a context is made; otherwise m_context stays null, and loading, unloading,
 * updating and rendering are all refused.
 */
#include "tavik/ui/markup_context.h"

#include <cstdio>
#include <cstring>

#include "librocket/rocket_core.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/ui/markup_system.h"

namespace tavik {

// A virtual function or a second field added to the class stops the build here.
static_assert(sizeof(RocketDeferredContext) == 8, "a deferred context is the libRocket context's pointer");

RocketContext::RocketContext(u32 width, u32 height, const char* name) {
    if (!Rocket::Core::IsInitialised()) return;
    char fullName[256];
    // The low 32 bits of the object's address help to tell contexts with the same name apart:
    // "hud" at 0x7f0012345678 becomes "hud(0x12345678)".
    snprintf(fullName, sizeof(fullName), "%s(0x%x)", name ? name : "", u32(reinterpret_cast<uintptr_t>(this)));
    m_context = Rocket::Core::CreateContext(fullName, Rocket::Core::Vector2i{int(width), int(height)});
}

RocketContext::~RocketContext() {
    tqPROFILE_ZONE("DestroyRocketContext");
    // A refused context was reported by each use; its owner still destroys it.
    if (!m_context) return;
    // Gives back the reference that CreateContext handed out.
    m_context->RemoveReference();
    m_context = nullptr;
}

MarkupDocument* RocketContext::LoadDocument(const char* path) {
    if (!tqVerifyMsg(m_context, "m_context")) return nullptr;
    Rocket::Core::ElementDocument* document = path ? m_context->LoadDocument(path) : nullptr;
    if (!document) {
        tqLogInfo("LibRocket", "Failed to load document %s", path ? path : "(null)");
        return nullptr;
    }
    // A loaded document stays hidden until it is shown. The caller keeps the reference that came
    // with the load, and UnloadDocument gives it back.
    document->Show();
    return ToMarkupDocument(document);
}

void RocketContext::UnloadDocument(MarkupDocument* document) {
    if (!tqVerifyMsg(m_context && document, "m_context && &doc")) return;
    Rocket::Core::ElementDocument* doc = ToRocketDocument(document);
    // The document's own context unloads it, which need not be this one. Our reference goes last,
    // because it keeps the document alive through that call.
    if (Rocket::Core::Context* owner = doc->GetContext()) owner->UnloadDocument(doc);
    doc->RemoveReference();
}

void RocketContext::Update() {
    tqPROFILE_ZONE("RocketContext_Update");
    if (!tqVerifyMsg(m_context, "m_context")) return;
    m_context->Update();
}

void RocketDeferredContext::Render(Scope& scratch, MarkupDrawList& list, TextureId target, u32 width, u32 height,
                                   bool clear, const gx::RenderPassViewport* viewport) {
    // Draw data must live until the render task of this frame has submitted
    // them: only the frame's scratch lasts that long.
    if (std::strcmp(scratch.Name() ? scratch.Name() : "", "Scratch") != 0) {
        static constexpr const char* kExpression = "0==strcmp( ((_Scope&)a).name, \"Scratch\" )";
        // A wrong allocator is only reported: unless the report asks for a break, rendering
        // carries on with the scope it was given.
        if (ReportAssertionFailure(kExpression, __LINE__, __FILE__, tqFUNCTION_NAME)) {
            tqLogError("Assert",
                       "May be spurious, but there were many existing bits of code that needed to be changed to "
                       "allocate their markup draw lists on the per-frame scratch allocator, and this assertion "
                       "highlighted them");
            DebugBreak();
        }
    }
    if (!tqVerifyMsg(m_context, "m_context")) return;
    // BeginFrame and EndFrame exist only on our own render interface. With none installed, or one
    // of another type, the list gets nothing for this context.
    auto* installed = dynamic_cast<RocketRenderInterface*>(Rocket::Core::GetRenderInterface());
    if (!installed) return;
    RocketRenderInterface& render = *installed;
    auto* data = static_cast<MarkupDrawData*>(scratch.Alloc(sizeof(MarkupDrawData), 16, memory_tags::kMarkup));
    {
        tqPROFILE_ZONE("DeferredGuiRender");
        // Clearing the block gives numItems and items defined values before the interface fills
        // them in.
        std::memset(static_cast<void*>(data), 0, sizeof(MarkupDrawData));
        // The kit draws through the installed interface, so its Render call must sit between
        // BeginFrame and EndFrame. Vertices and indices go to the list's own arrays.
        render.BeginFrame(scratch, *data, target, width, height, clear, viewport, &list.m_vertices, &list.m_indices);
        const bool ok = m_context->Render();
        tqAssertMsg(ok, "ok");
        render.EndFrame(scratch, *data, &list.m_vertices, &list.m_indices);
    }
    // The items point into the interface's list, which the next render reuses.
    if (data->numItems) {
        // Only the array of pointers is copied, not the draw items themselves: three items take 24
        // bytes of scratch at 8 bytes a pointer.
        const gx::DrawItem** items = scratch.Alloc<const gx::DrawItem*>(data->numItems, memory_tags::kMarkup);
        std::memcpy(static_cast<void*>(items), data->items, sizeof(const gx::DrawItem*) * data->numItems);
        data->items = items;
    } else {
        data->items = nullptr;
    }
    list.PushDrawData(data);
}

MarkupDeferredContext* MarkupDeferredContext::New(Scope& scope, u32 width, u32 height, const char* name) {
    // The object's memory comes from the given scope, so the context must not be used after that
    // scope is gone.
    return scope.NewTagged<RocketDeferredContext>(memory_tags::kMarkup, width, height, name);
}

MarkupDocument* MarkupDeferredContext::LoadDocument(const char* path) {
    // The cast is unchecked: this must really be a RocketDeferredContext, as New makes. Naming
    // RocketContext picks its method instead of this forwarder of the same name.
    return static_cast<RocketDeferredContext*>(this)->RocketContext::LoadDocument(path);
}

void MarkupDeferredContext::UnloadDocument(MarkupDocument* document) {
    static_cast<RocketDeferredContext*>(this)->RocketContext::UnloadDocument(document);
}

void MarkupDeferredContext::Update() { static_cast<RocketDeferredContext*>(this)->RocketContext::Update(); }

void MarkupDeferredContext::Render(Scope& scratch, MarkupDrawList& list, TextureId target, u32 width, u32 height,
                                   bool clear, const gx::RenderPassViewport* viewport) {
    static_cast<RocketDeferredContext*>(this)->Render(scratch, list, target, width, height, clear, viewport);
}

Rocket::Core::Context* MarkupDeferredContext::Native() const {
    return static_cast<const RocketDeferredContext*>(this)->m_context;
}

}  // namespace tavik
