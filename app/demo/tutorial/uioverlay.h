#pragma once
// The markup documents an activity shows: loaded into their own context at
// the first frame that draws them, filled by the script's text directives,
// and unloaded when the activity hides its interface. A shown overlay is not
// shown again after its unload: the scripts make a new one.
#include <functional>
#include <string>
#include <vector>

#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/key_value_array.h"
#include "tavik/core/owner.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tutorial/lesson.h"

namespace tavik {

class MarkupDeferredContext;
class MarkupDocument;
class MarkupElement;
class Scope;

// What the setting and fill directives do to a document. The overlay's edits
// go to its markup document; the fuzz driver records them.
class OverlayDocumentEdits {
public:
    // The inner markup of the element with that id, else of every element of that class.
    virtual void SetInner(const char* idOrClass, const char* text) = 0;
    virtual MarkupElement* FindElement(const char* id) = 0;
    // A new element under the element with parentId, or under the document.
    virtual MarkupElement* CreateElement(const char* parentId, const char* tag) = 0;
    virtual void SetAttribute(MarkupElement* element, const char* name, const char* value) = 0;
    virtual void SetVisible(MarkupElement* element, bool visible) = 0;
    virtual void SetElementInner(MarkupElement* element, const char* text) = 0;

protected:
    ~OverlayDocumentEdits() = default;
};

// "target=spec" on a document: inner markup, an attribute pair, or a new
// element with attribute pairs. A setting without "=" is skipped.
void ApplyOverlaySetting(OverlayDocumentEdits& document, const char* setting);
// The fills, those with the most "<" first.
void ApplyOverlayFills(OverlayDocumentEdits& document, ArrayView<const char* const> targets,
                       ArrayView<const char* const> texts);
// "name:value" on an element: the attribute (and the element shown), or the
// inner markup for an empty name; a missing element is ignored.
void SetOverlayAttributePair(OverlayDocumentEdits& document, MarkupElement* element, const char* pair);

class ObjectiveUiOverlay : NonCopyable {
public:
    // Document ids are slots, 0 to kMaxDocuments - 1.
    static constexpr u32 kMaxDocuments = 256;
    struct Document {
        u32 id = 0;
        const char* file = nullptr;
    };
    // The setting texts of one document, each "target=spec".
    struct Settings {
        const char* document = nullptr;
        ArrayView<const char* const> texts;
    };
    // Inner markup for an element (or a class) of every document.
    struct Fill {
        const char* target = nullptr;
        const char* text = nullptr;
    };

    // The script's lists: documents by id, each document's setting texts by
    // number (applied in the numbers' order), fills by target. What the
    // overlay keeps is copied; the lists live only during the call.
    using DocumentList = KeyValueArray<u32, const char*>;
    using SettingsList = KeyValueArray<rde::string, KeyValueArray<int, rde::string>>;
    using FillList = KeyValueArray<rde::string, rde::string>;

    ObjectiveUiOverlay(Scope& scope, ArrayView<const Document> documents, u32 width, u32 height,
                       ArrayView<const Settings> settings, ArrayView<const Fill> fills);
    ObjectiveUiOverlay(Scope& scope, const DocumentList& documents, u32 width, u32 height, const SettingsList& settings,
                       const FillList& fills);
    ~ObjectiveUiOverlay();

    // Loads the documents on the first call, then updates and renders the
    // context. Nothing after Unload.
    bool Update(const LessonUiPass& pass);
    void Unload();
    // The loading, once; later calls do nothing.
    void RunPendingInitialisation();

    // The directives on a markup document.
    static void ApplySetting(MarkupDocument* document, const char* setting);
    static void ApplyFills(MarkupDocument* document, ArrayView<const Fill> fills);
    static void SetAttributePair(MarkupElement* element, const char* pair);

    Owner<MarkupDeferredContext> m_context;
    rde::vector<MarkupDocument*> m_documents;  // by id; null where none loaded
    std::function<void()> m_pendingInitialisation;

private:
    void Prepare(ArrayView<const Document> documents, u32 width, u32 height, ArrayView<const Settings> settings,
                 ArrayView<const Fill> fills);

    Scope& m_scope;
};

}  // namespace tavik

tqTYPE_NAME(tavik::ObjectiveUiOverlay, "class tavik::ObjectiveUiOverlay");

tqREFLECT_NAMED(tavik::ObjectiveUiOverlay,
                (::tavik::bind::ConstructorItem<Self, Scope&, KeyValueArray<u32, const char*>, u32, u32,
                                                KeyValueArray<rde::string, KeyValueArray<int, rde::string>>,
                                                KeyValueArray<rde::string, rde::string>>{
                    "Scope&, KeyValueArray<uint, const char*>, uint, uint, ObjectiveUiOverlay::SettingsList, "
                    "ObjectiveUiOverlay::FillList"}),
                bind::NotConstructible(), bind::LuaExposed());
