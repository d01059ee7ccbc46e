#pragma once
// Our stand-in for the libRocket Core kit: what the markup system calls.
//
// [x] Initialise                 false without a system or a render interface
// [x] Shutdown                   reports each live context ("Context '%s' still
//                                active on shutdown."), destroys it, releases
//                                every texture the kit made
// [x] Set/Get System, File, RenderInterface  new one referenced, old released
// [x] CreateContext(name, size)  null before Initialise, for a taken name
//                                ("Failed to create context '%s', context
//                                already exists."), an empty name or no size
// [x] Context LoadDocument / UnloadDocument / Update / Render
// [x] ElementDocument::Show, Element DOM, attributes, classes, properties,
//     inner RML, Clone, children, lookup by id and class, offsets
// [x] Factory::InstanceElement, FontDatabase::LoadFontFace
// [x] RML: rml head title link style body div span p br img; other tags are
//     generic inline; entities, UTF-8, comments, self-closing tags
// [x] RCSS: type * class id pseudo-class, compound, descendant, child
// [x] Layout: block flow, inline wrapping, inline-block, img, absolute and
//     relative boxes, percentages
// [ ] Events, decorators, templates, data sources, margins collapsing,
//     floats, tables, transforms: not made; such properties are dropped.
//
// Thread ownership: the kit keeps unlocked process-wide state; one thread at
// a time, as the kit demands.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Rocket::Core {

using String = std::string;
using StringList = std::vector<String>;
using FileHandle = std::uintptr_t;
using TextureHandle = std::uintptr_t;
using CompiledGeometryHandle = std::uintptr_t;
using byte = std::uint8_t;

struct Vector2i {
    int x = 0;
    int y = 0;
};

struct Vector2f {
    float x = 0;
    float y = 0;
};

struct Colourb {
    byte red = 255;
    byte green = 255;
    byte blue = 255;
    byte alpha = 255;
    bool operator==(const Colourb&) const = default;
};

struct Vertex {
    Vector2f position;
    Colourb colour;
    Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "the UI vertex the renderers read");
static_assert(offsetof(Vertex, position) == 0 && offsetof(Vertex, colour) == 8 && offsetof(Vertex, tex_coord) == 12,
              "the UI vertex layout");

class ReferenceCountable {
public:
    explicit ReferenceCountable(int initialCount = 1) : m_referenceCount(initialCount) {}
    ReferenceCountable(const ReferenceCountable&) = delete;
    ReferenceCountable& operator=(const ReferenceCountable&) = delete;

    int GetReferenceCount() const { return m_referenceCount; }
    void AddReference();
    // At zero, OnReferenceDeactivate.
    void RemoveReference();

protected:
    virtual ~ReferenceCountable() = default;
    virtual void OnReferenceActivate() {}
    // Default: deletes the object.
    virtual void OnReferenceDeactivate();

private:
    int m_referenceCount;
};

namespace Log {
enum Type { LT_ALWAYS, LT_ERROR, LT_ASSERT, LT_WARNING, LT_INFO, LT_DEBUG };
// Through the system interface; dropped without one.
void Message(Type type, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace Log

class SystemInterface : public ReferenceCountable {
public:
    SystemInterface() : ReferenceCountable(0) {}
    virtual float GetElapsedTime() = 0;
    // Copies the text; 0 substitutions.
    virtual int TranslateString(String& translated, const String& input);
    // A path relative to the document's folder.
    virtual void JoinPath(String& translated, const String& documentPath, const String& path);
    virtual bool LogMessage(Log::Type type, const String& message);
    virtual void ActivateKeyboard() {}
    virtual void DeactivateKeyboard() {}
    // The owner keeps the interface: the kit never deletes it.
    virtual void Release() {}

protected:
    void OnReferenceDeactivate() override { Release(); }
};

class FileInterface : public ReferenceCountable {
public:
    FileInterface() : ReferenceCountable(0) {}
    // 0 when the file cannot be opened.
    virtual FileHandle Open(const String& path) = 0;
    virtual void Close(FileHandle file) = 0;
    virtual std::size_t Read(void* buffer, std::size_t size, FileHandle file) = 0;
    // origin: 0 start, 1 current, 2 end.
    virtual bool Seek(FileHandle file, long offset, int origin) = 0;
    virtual std::size_t Tell(FileHandle file) = 0;
    // Default: seeks to the end and back.
    virtual std::size_t Length(FileHandle file);
    virtual void Release() {}

protected:
    void OnReferenceDeactivate() override { Release(); }
};

class RenderInterface : public ReferenceCountable {
public:
    RenderInterface() : ReferenceCountable(0) {}
    virtual void RenderGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices, TextureHandle texture,
                                const Vector2f& translation) = 0;
    // 0: the kit renders the geometry itself each time.
    virtual CompiledGeometryHandle CompileGeometry(Vertex* vertices, int numVertices, int* indices, int numIndices,
                                                   TextureHandle texture);
    virtual void RenderCompiledGeometry(CompiledGeometryHandle geometry, const Vector2f& translation);
    virtual void ReleaseCompiledGeometry(CompiledGeometryHandle geometry);
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
    virtual bool LoadTexture(TextureHandle& texture, Vector2i& dimensions, const String& source);
    // RGBA, 8 bits a channel.
    virtual bool GenerateTexture(TextureHandle& texture, const byte* source, const Vector2i& dimensions);
    virtual void ReleaseTexture(TextureHandle texture);
    virtual float GetHorizontalTexelOffset() { return 0; }
    virtual float GetVerticalTexelOffset() { return 0; }
    virtual float GetPixelsPerInch() { return 100; }
    virtual void Release() {}

protected:
    // Releases the textures the kit made through this interface, then Release.
    void OnReferenceDeactivate() override;
};

class Context;
class ElementDocument;
struct ElementStyle;
struct ElementLayout;

class Element : public ReferenceCountable {
public:
    // A lone element with one reference for the caller.
    explicit Element(const String& tag);

    const String& GetTagName() const { return m_tag; }
    const String& GetId() const { return m_id; }
    void SetId(const String& id) { SetAttribute("id", id); }
    // Blank-joined.
    String GetClassNames() const;
    void SetClassNames(const String& names);
    void SetClass(const String& name, bool active);
    bool IsClassSet(const String& name) const;
    void SetPseudoClass(const String& name, bool active);
    bool IsPseudoClassSet(const String& name) const { return m_pseudo.count(name) != 0; }

    // False, the old value kept, when the value does not parse.
    bool SetProperty(const String& name, const String& value);
    void RemoveProperty(const String& name);
    // The inline value as given; "" when never set.
    String GetPropertyText(const String& name) const;
    // Inline style of the kit's callers that show and hide elements.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }

    // "id", "class" and "style" take effect; "src" reloads an img.
    void SetAttribute(const String& name, const String& value);
    String GetAttribute(const String& name, const String& fallback = String()) const;
    bool HasAttribute(const String& name) const;
    void RemoveAttribute(const String& name);
    const std::vector<std::pair<String, String>>& GetAttributes() const { return m_attributes; }

    String GetInnerRML() const;
    void GetInnerRML(String& content) const { content = GetInnerRML(); }
    void SetInnerRML(const String& rml);
    // Text of a text node; "" for others.
    const String& GetText() const { return m_text; }

    // A deep copy outside any document, one reference for the caller.
    Element* Clone() const;
    // Takes a reference; a non-DOM child sits after the DOM ones.
    void AppendChild(Element* element, bool dom = true);
    // False when it is not a child; releases the parent's reference.
    bool RemoveChild(Element* element);
    int GetNumChildren(bool includeNonDom = false) const;
    Element* GetChild(int index) const;
    Element* GetParentNode() const { return m_parent; }
    ElementDocument* GetOwnerDocument() const { return m_document; }
    // First in document order, this element included.
    Element* GetElementById(const String& id);
    void GetElementsByClassName(std::vector<Element*>& elements, const String& name);

    // Border box, relative to the parent's border box; as of the last Update.
    float GetOffsetLeft() const;
    float GetOffsetTop() const;
    float GetOffsetWidth() const;
    float GetOffsetHeight() const;
    struct Box {
        enum Area { MARGIN, BORDER, PADDING, CONTENT };
    };
    Vector2f GetAbsoluteOffset(Box::Area area = Box::CONTENT) const;

    // Calls that changed or rewrote the element.
    int GetChangeCount() const { return m_changes; }

protected:
    ~Element() override;
    void OnReferenceDeactivate() override { delete this; }

private:
    friend class Context;
    friend class ElementDocument;
    friend class Factory;
    friend struct RocketLayoutPass;
    friend struct RocketRenderPass;
    friend struct RocketStylePass;
    friend struct RocketRmlBuilder;

    void Changed();
    void SetOwner(ElementDocument* document);
    void ApplyStyleAttribute(const String& text);
    void LoadImage();
    void ReleaseImage();

    String m_tag;
    String m_id;
    String m_text;  // "#text" nodes only
    StringList m_classes;
    std::set<String> m_pseudo;
    std::vector<std::pair<String, String>> m_attributes;
    std::vector<std::pair<String, String>> m_inline;  // longhand declarations
    std::map<String, String> m_propertyText;          // as the caller gave them
    std::vector<Element*> m_children;
    int m_domChildren = 0;
    Element* m_parent = nullptr;
    ElementDocument* m_document = nullptr;
    bool m_visible = true;
    int m_changes = 0;
    std::unique_ptr<ElementStyle> m_style;
    std::unique_ptr<ElementLayout> m_layout;
    int m_image = -1;  // index of the shared texture of an img
};

class ElementDocument : public Element {
public:
    const String& GetSourceURL() const { return m_sourceUrl; }
    const String& GetSource() const { return m_source; }
    const String& GetTitle() const { return m_title; }
    // Null once its context unloaded it.
    Context* GetContext() const { return m_context; }
    // Visible, with the "focus" pseudo-class.
    void Show();
    void Hide();
    bool IsShown() const { return m_shown; }
    // Edits of any element since loading (tests watch it).
    int GetDocumentChangeCount() const { return m_documentChanges; }

private:
    friend class Context;
    friend class Element;
    friend struct RocketLayoutPass;
    friend struct RocketRenderPass;
    friend struct RocketStylePass;
    friend struct RocketRmlBuilder;
    ElementDocument(Context* context, String url, String source);
    ~ElementDocument() override;

    Context* m_context;
    String m_sourceUrl;
    String m_source;
    String m_title;
    std::vector<std::unique_ptr<struct StyleSheet>> m_sheets;
    bool m_shown = false;
    bool m_dirty = true;
    int m_documentChanges = 0;
};

class Context : public ReferenceCountable {
public:
    const String& GetName() const { return m_name; }
    Vector2i GetDimensions() const { return m_dimensions; }
    void SetDimensions(const Vector2i& dimensions);

    // The document with a reference for the caller; null (logged) when the
    // file cannot be read or has no rml root.
    ElementDocument* LoadDocument(const String& path);
    // From text in memory; the path names its folder.
    ElementDocument* LoadDocumentFromMemory(const String& rml, const String& path = "[memory]");
    // Released by the context at its next Update.
    void UnloadDocument(ElementDocument* document);
    void UnloadAllDocuments();
    // Documents loaded and not unloaded.
    int GetNumDocuments() const { return int(m_documents.size()); }
    ElementDocument* GetDocument(int index) const;
    // Restyles and lays out the documents that changed.
    bool Update();
    // Visible elements in document order.
    bool Render();
    // Documents unloaded but not yet let go.
    int GetNumUnloadedDocuments() const { return int(m_unloaded.size()); }

protected:
    void OnReferenceDeactivate() override;

private:
    friend Context* CreateContext(const String& name, const Vector2i& dimensions);
    friend void Shutdown();
    Context(String name, const Vector2i& dimensions) : m_name(static_cast<String&&>(name)), m_dimensions(dimensions) {}
    ~Context() override;
    void ReleaseUnloaded();

    String m_name;
    Vector2i m_dimensions;
    std::vector<ElementDocument*> m_documents;
    std::vector<ElementDocument*> m_unloaded;
};

class Factory {
public:
    // Null for an empty tag; one reference for the caller.
    static Element* InstanceElement(Element* parent, const String& instancer, const String& tag,
                                    const std::vector<std::pair<String, String>>& attributes);
};

namespace Font {
enum Style { STYLE_NORMAL, STYLE_ITALIC };
enum Weight { WEIGHT_NORMAL, WEIGHT_BOLD };
}  // namespace Font

// The first face loaded is the default: a family with no face of its own is
// drawn with it (after one warning naming the family), as is text whose
// document names no family.
class FontDatabase {
public:
    // Read through the file interface; false (logged "Failed to load font
    // face from %s.") when it is no font.
    static bool LoadFontFace(const String& path);
    // The face at path under family's name, with the weight given, whatever
    // the file calls itself.
    static bool LoadFontFace(const String& path, const String& family, Font::Style style, Font::Weight weight);
    static int GetNumFontFaces();
};

bool Initialise();
void Shutdown();
bool IsInitialised();

void SetSystemInterface(SystemInterface* system);
SystemInterface* GetSystemInterface();
void SetFileInterface(FileInterface* files);
FileInterface* GetFileInterface();
void SetRenderInterface(RenderInterface* render);
RenderInterface* GetRenderInterface();

// The new context carries one reference for the caller.
Context* CreateContext(const String& name, const Vector2i& dimensions);
Context* GetContext(const String& name);
Context* GetContext(int index);
int GetNumContexts();

}  // namespace Rocket::Core
