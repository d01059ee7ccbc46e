#pragma once
// One markup context of an interface object and the document loaded into it.
// The context lives in the scope that made it; the document is the holder's
// until Dispose, which unloads it and lets the context release it.
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

struct MarkupView {
    // The context named name of width x height in scope, then path loaded
    // into it (null, logged, when it cannot be read). A view already made is
    // left alone.
    void Create(Scope& scope, u32 width, u32 height, const char* name, const char* path) {
        if (context) return;
        context = MarkupDeferredContext::New(scope, width, height, name);
        Load(path);
    }
    // Another document into the same context (the results menu keeps three).
    static MarkupDocument* LoadInto(MarkupDeferredContext* context, Owner<MarkupDocument>& owner, const char* path) {
        if (!context || !context->Native() || owner) return owner.Get();
        owner = context->LoadDocument(path);
        return owner.Get();
    }
    void Load(const char* path) { LoadInto(context, document, path); }
    static void Unload(MarkupDeferredContext* context, Owner<MarkupDocument>& owner) {
        MarkupDocument* doc = owner.Get();
        owner = nullptr;
        if (context && doc) context->UnloadDocument(doc);
    }
    // Unloads the document and updates the context once so it lets go.
    void Dispose() {
        if (!context || !document) return;
        Unload(context, document);
        context->Update();
    }

    MarkupDeferredContext* context = nullptr;
    Owner<MarkupDocument> document;
};

}  // namespace tavik
