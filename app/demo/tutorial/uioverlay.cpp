/*
 * Shows markup documents over the game for an objective, with texts filled in from script
 * settings. Construction only checks and copies the arguments and stores the real setup as a
 * closure; the first Update runs it, creating the context and loading the documents. Later Updates
 * advance the context and render it into the caller's pass. Unload takes the documents and the
 * context down again, after which Update reports that nothing was drawn. Edits on a document go
 * through a small adapter, so the code that interprets the directives does not touch markup
 * classes directly.
 */
#include "tutorial/uioverlay.h"

#include <algorithm>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/assert_log.h"
#include "tavik/core/log.h"
#include "tavik/core/log_switch.h"
#include "tavik/core/profile.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/ui/markup_context.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

constinit LogSwitch g_uiOverlayLog{"UIOverlay"};

namespace {

constexpr const char* kOverlayChannel = "UIOverlay";

// Holds copies of the strings, because the caller's pointers may be gone when the deferred setup
// runs. OwnedFill exists for the same reason.
struct OwnedSettings {
    std::string document;
    std::vector<std::string> texts;
};
struct OwnedFill {
    std::string target;
    std::string text;
};

void UpdateContext(MarkupDeferredContext& context) {
    tqPROFILE_ZONE("RocketContext_Update");
    context.Update();
}

}  // namespace

ObjectiveUiOverlay::ObjectiveUiOverlay(Scope& scope, ArrayView<const Document> documents, u32 width, u32 height,
                                       ArrayView<const Settings> settings, ArrayView<const Fill> fills)
    : m_scope(scope) {
    Prepare(documents, width, height, settings, fills);
}

// Turns the script's key-value lists into the plain views that Prepare takes. The views and helper
// vectors last only until this constructor returns.
ObjectiveUiOverlay::ObjectiveUiOverlay(Scope& scope, const DocumentList& documents, u32 width, u32 height,
                                       const SettingsList& settings, const FillList& fills)
    : m_scope(scope) {
    std::vector<Document> documentView;
    for (const auto& d : documents) documentView.push_back({d.key, d.value});
    // Views over the lists' texts, which Prepare copies.
    std::vector<std::vector<const char*>> texts;
    std::vector<Settings> settingsView;
    for (const auto& s : settings) {
        std::vector<const KeyValue<int, rde::string>*> ordered;
        for (const auto& t : s.value) ordered.push_back(&t);
        // Texts are applied in key order, whatever order the list came in: keys 3, 1, 2 give 1, 2,
        // 3. The stable sort keeps entries with equal keys in list order.
        std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->key < b->key; });
        std::vector<const char*>& view = texts.emplace_back();
        for (const auto* t : ordered) view.push_back(t->value.c_str());
    }
    // A second pass, made once texts has its final size, so the data pointers are taken from
    // vectors that no longer move.
    for (u32 i = 0; i < settings.size(); ++i)
        settingsView.push_back({settings[i].key.c_str(), {texts[i].data(), u32(texts[i].size())}});
    std::vector<Fill> fillView;
    for (const auto& f : fills) fillView.push_back({f.key.c_str(), f.value.c_str()});
    Prepare({documentView.data(), u32(documentView.size())}, width, height,
            {settingsView.data(), u32(settingsView.size())}, {fillView.data(), u32(fillView.size())});
}

// Everything that depends on the arguments is copied now, names into the scope and texts into the
// closure. Creating the context and loading documents wait for the first Update.
void ObjectiveUiOverlay::Prepare(ArrayView<const Document> documents, u32 width, u32 height,
                                 ArrayView<const Settings> settings, ArrayView<const Fill> fills) {
    Scope& scope = m_scope;
    // There is at least one slot, even without documents. Ids 0 and 3 give four slots, of which 1
    // and 2 stay null and are skipped at load time.
    u32 slots = 1;
    // The ids come from scripts and size the slot table: an id past the last
    // slot is refused rather than allocated.
    for (const Document& d : documents) {
        if (d.id < kMaxDocuments)
            slots = std::max(slots, d.id + 1);
        else
            tqLogError(kOverlayChannel, "Document id %u of %s is past the last slot (%u)\n", d.id,
                       d.file ? d.file : "(none)", kMaxDocuments - 1);
    }
    // By id; an id without a name stays null, an empty name stays empty.
    const char** names = scope.Alloc<const char*>(slots);
    for (u32 i = 0; i < slots; ++i) names[i] = nullptr;
    for (const Document& d : documents) {
        if (!d.file || d.id >= kMaxDocuments) continue;
        // One more byte for the terminator. When two documents share an id, the later name takes
        // the slot.
        const size_t n = strlen(d.file) + 1;
        char* copy = static_cast<char*>(scope.Alloc(n, 1));
        memcpy(copy, d.file, n);
        names[d.id] = copy;
    }
    std::vector<OwnedSettings> ownedSettings;
    for (const Settings& s : settings) {
        OwnedSettings o{s.document ? s.document : "", {}};
        // Null texts become empty ones, since building a std::string from a null pointer is
        // undefined.
        for (const char* t : s.texts) o.texts.emplace_back(t ? t : "");
        ownedSettings.push_back(std::move(o));
    }
    std::vector<OwnedFill> ownedFills;
    for (const Fill& f : fills) ownedFills.push_back({f.target ? f.target : "", f.text ? f.text : ""});

    // The closure keeps this and pointers into the scope, so the overlay must stay at its address
    // and the scope must live until the setup has run.
    m_pendingInitialisation = [this, width, height, slots, names, ownedSettings = std::move(ownedSettings),
                               ownedFills = std::move(ownedFills)] {
        tqLogInfoIf(g_uiOverlayLog, "ObjectiveUiOverlay::Init");
        tqAssertMsg(!m_context, "!m_context");
        if (!m_context) m_context = MarkupDeferredContext::New(m_scope, width, height, "TutorialActivity");
        // Grows the table if needed but never shrinks it, so the index stays equal to the document
        // id.
        m_documents.resize(std::max<u32>(slots, u32(m_documents.size())), nullptr);
        std::vector<Fill> fillView;
        // These views point into the strings held by the closure and are used only while it runs.
        for (const OwnedFill& f : ownedFills) fillView.push_back({f.target.c_str(), f.text.c_str()});
        for (u32 i = 0; i < slots; ++i) {
            if (!names[i] || !names[i][0]) continue;
            MarkupDocument* document = m_context->LoadDocument(names[i]);
            m_documents[i] = document;
            tqVerifyMsgBreakLog(document != nullptr, "m_documents[i] != nullptr", "%s could not be loaded", names[i]);
            for (const OwnedSettings& s : ownedSettings) {
                // Settings belong to a document by exact file name. The break means only the first
                // block with that name is applied; a second one is ignored.
                if (s.document != names[i]) continue;
                for (const std::string& t : s.texts) ApplySetting(document, t.c_str());
                break;
            }
            // Fills are not tied to a file name: they go to every document, after its own
            // settings.
            ApplyFills(document, ArrayView<const Fill>(fillView.data(), u32(fillView.size())));
        }
    };
}

// A drawn overlay that was never unloaded leaves its context to the owner's
// leak report: the scope destroyed that context already.
ObjectiveUiOverlay::~ObjectiveUiOverlay() = default;

// The member is emptied before the call, so the setup runs once and a nested call returns early.
// The explicit null is needed because a moved-from std::function has no specified state. The local
// copy keeps the captured strings alive until init returns.
void ObjectiveUiOverlay::RunPendingInitialisation() {
    if (!m_pendingInitialisation) return;
    std::function<void()> init = std::move(m_pendingInitialisation);
    m_pendingInitialisation = nullptr;
    init();
}

bool ObjectiveUiOverlay::Update(const LessonUiPass& pass) {
    RunPendingInitialisation();
    // After Unload there is no context: the overlay is not shown again.
    if (!tqVerifyMsg(m_context, "m_context")) return false;
    // The context moves on even when there is nothing to draw into; only the return value then
    // says that no overlay was shown.
    UpdateContext(*m_context);
    if (!pass.scope || !pass.list) return false;
    gx::RenderPassViewport viewport{};
    // Without a rect a null viewport is passed below, not this zero-sized one.
    if (pass.rect) {
        viewport.x = pass.rect->x;
        viewport.width = pass.rect->width;
        viewport.y = pass.rect->y;
        viewport.height = pass.rect->height;
    }
    m_context->Render(*pass.scope, *pass.list, TextureId(u16(pass.target)), pass.width, pass.height, pass.force,
                      pass.rect ? &viewport : nullptr);
    return true;
}

// Does nothing before the context exists. Documents are unloaded first, while the context that
// owns the call is alive, and the pointer is cleared last, so a second call returns at once.
void ObjectiveUiOverlay::Unload() {
    if (!m_context) return;
    for (MarkupDocument*& d : m_documents) {
        if (d) m_context->UnloadDocument(d);
    }
    UpdateContext(*m_context);
    m_scope.Delete(m_context.Get());
    m_context = nullptr;
}

namespace {

// The directives' edits on a markup document.
class MarkupEdits final : public OverlayDocumentEdits {
public:
    explicit MarkupEdits(MarkupDocument* document) : m_document(document) {}
    void SetInner(const char* idOrClass, const char* text) override {
        // The text is passed as an argument and not as the format, so a percent sign in it, as in
        // 50% done, is shown and not read as a conversion.
        MarkupDocument::SetInnerRMLf(m_document, idOrClass, "%s", text);
    }
    MarkupElement* FindElement(const char* id) override { return MarkupDocument::GetElementById(m_document, id); }
    MarkupElement* CreateElement(const char* parentId, const char* tag) override {
        return MarkupDocument::CreateElement(m_document, parentId, tag, nullptr, nullptr);
    }
    void SetAttribute(MarkupElement* element, const char* name, const char* value) override {
        element->SetAttribute(name, value);
    }
    void SetVisible(MarkupElement* element, bool visible) override { element->SetVisible(visible); }
    void SetElementInner(MarkupElement* element, const char* text) override { element->SetInnerRMLf("%s", text); }

private:
    // Borrowed, not owned: an adapter is built on the stack for one batch of edits.
    MarkupDocument* m_document;
};

}  // namespace

void ObjectiveUiOverlay::ApplySetting(MarkupDocument* document, const char* setting) {
    MarkupEdits edits(document);
    ApplyOverlaySetting(edits, setting);
}

// Splits the pairs into two arrays of equal length in which index i of one belongs to index i of
// the other. They must be filled together.
void ObjectiveUiOverlay::ApplyFills(MarkupDocument* document, ArrayView<const Fill> fills) {
    std::vector<const char*> targets, texts;
    for (const Fill& f : fills) {
        targets.push_back(f.target);
        texts.push_back(f.text);
    }
    MarkupEdits edits(document);
    ApplyOverlayFills(edits, ArrayView<const char* const>(targets.data(), u32(targets.size())),
                      ArrayView<const char* const>(texts.data(), u32(texts.size())));
}

// No document is needed because SetAttribute works on the element alone. This holds only while
// SetOverlayAttributePair makes no edit that searches or creates elements through the document.
void ObjectiveUiOverlay::SetAttributePair(MarkupElement* element, const char* pair) {
    MarkupEdits edits(nullptr);
    SetOverlayAttributePair(edits, element, pair);
}

}  // namespace tavik
