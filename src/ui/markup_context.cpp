#include "tavik/ui/markup_context.h"

#include <cstdio>

#include "librocket/rocket_core.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"

namespace tavik {

static_assert(sizeof(RocketDeferredContext) == 8, "a deferred context is the libRocket context's pointer");

Rocket::Core::ElementDocument* ToRocketDocument(MarkupDocument* document) {
    return reinterpret_cast<Rocket::Core::ElementDocument*>(document);
}

MarkupDocument* ToMarkupDocument(Rocket::Core::ElementDocument* document) {
    return reinterpret_cast<MarkupDocument*>(document);
}

RocketContext::RocketContext(u32 width, u32 height, const char* name) {
    if (!Rocket::Core::IsInitialised()) return;
    char fullName[256];
    snprintf(fullName, sizeof(fullName), "%s(0x%x)", name ? name : "", u32(reinterpret_cast<uintptr_t>(this)));
    m_context = Rocket::Core::CreateContext(fullName, Rocket::Core::Vector2i{int(width), int(height)});
}

RocketContext::~RocketContext() {
    tqPROFILE_ZONE("DestroyRocketContext");
    if (!m_context) return;
    m_context->RemoveReference();
    m_context = nullptr;
}

MarkupDocument* RocketContext::LoadDocument(const char* path) {
    if (!tqVerifyMsg(m_context, "m_context")) return nullptr;
    Rocket::Core::ElementDocument* document = path ? m_context->LoadDocument(path) : nullptr;
    if (!document) tqLogInfo("LibRocket", "Failed to load document %s", path ? path : "(null)");
    return ToMarkupDocument(document);
}

void RocketContext::UnloadDocument(MarkupDocument* document) {
    if (!tqVerifyMsg(m_context && document, "m_context && &doc")) return;
    Rocket::Core::ElementDocument* doc = ToRocketDocument(document);
    if (Rocket::Core::Context* owner = doc->GetContext()) owner->UnloadDocument(doc);
    doc->RemoveReference();
}

void RocketContext::Update() {
    tqPROFILE_ZONE("RocketContext_Update");
    if (!tqVerifyMsg(m_context, "m_context")) return;
    m_context->Update();
}

MarkupDeferredContext* MarkupDeferredContext::New(Scope& scope, u32 width, u32 height, const char* name) {
    return scope.NewTagged<RocketDeferredContext>(memory_tags::kMarkup, width, height, name);
}

MarkupDocument* MarkupDeferredContext::LoadDocument(const char* path) {
    return static_cast<RocketDeferredContext*>(this)->RocketContext::LoadDocument(path);
}

void MarkupDeferredContext::UnloadDocument(MarkupDocument* document) {
    static_cast<RocketDeferredContext*>(this)->RocketContext::UnloadDocument(document);
}

void MarkupDeferredContext::Update() { static_cast<RocketDeferredContext*>(this)->RocketContext::Update(); }

Rocket::Core::Context* MarkupDeferredContext::Native() const {
    return static_cast<const RocketDeferredContext*>(this)->m_context;
}

}  // namespace tavik
