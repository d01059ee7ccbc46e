#pragma once
// Our stand-in for the libRocket Core kit: what the markup system calls.
//
// [x] Initialise / Shutdown      Shutdown reports each context still alive
//                                ("Context '%s' still active on shutdown.")
//                                and destroys it
// [x] SetSystemInterface         the clock and the kit's log
// [x] SetFileInterface           where documents are read from
// [x] CreateContext(name, size)  refused (logged, null) before Initialise, for
//                                an empty or taken name, or a size below 1x1
// [x] GetContext / GetNumContexts
// [x] Context::LoadDocument      reads the path through the file interface; a
//                                file that cannot be opened or is empty fails
//                                (logged, null). The document is shown and
//                                carries one reference for the caller
// [x] Context::UnloadDocument    the context lets go at its next Update
// [x] reference counts           a context or document goes at its last
//                                RemoveReference
// [x] ElementDocument::GetElementById  the elements carrying an id="..."
//                                attribute, their first text as inner RML
// [x] Element::SetInnerRML / SetPseudoClass / SetProperty / visibility
//                                kept as state; each change counted
// [ ] RML/RCSS parsing beyond ids, layout, events, rendering.
//
// Thread ownership: the kit keeps unlocked process-wide state; one thread at
// a time, as the kit demands.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Rocket::Core {

using String = std::string;
using FileHandle = std::uintptr_t;

struct Vector2i {
    int x = 0;
    int y = 0;
};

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
}

class SystemInterface : public ReferenceCountable {
public:
    SystemInterface() : ReferenceCountable(0) {}
    virtual float GetElapsedTime() = 0;
    virtual bool LogMessage(Log::Type type, const String& message);

protected:
    // The owner keeps it: the kit never deletes an installed interface.
    void OnReferenceDeactivate() override {}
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

protected:
    void OnReferenceDeactivate() override {}
};

class Context;

// An element of a document: what the kit's callers set on it.
class Element {
public:
    explicit Element(String id, String innerRml) : m_id(static_cast<String&&>(id)), m_inner(static_cast<String&&>(innerRml)) {}
    const String& GetId() const { return m_id; }
    void SetInnerRML(const String& rml);
    const String& GetInnerRML() const { return m_inner; }
    void SetPseudoClass(const String& name, bool active);
    bool IsPseudoClassSet(const String& name) const { return m_pseudo.count(name) != 0; }
    void SetProperty(const String& name, const String& value);
    // "" when never set.
    String GetPropertyText(const String& name) const;
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    // Calls that changed or rewrote the element.
    int GetChangeCount() const { return m_changes; }

private:
    String m_id;
    String m_inner;
    std::set<String> m_pseudo;
    std::map<String, String> m_properties;
    bool m_visible = true;
    int m_changes = 0;
};

class ElementDocument : public ReferenceCountable {
public:
    const String& GetSourceURL() const { return m_sourceUrl; }
    const String& GetSource() const { return m_source; }
    // Null once its context unloaded it.
    Context* GetContext() const { return m_context; }
    void Show() { m_visible = true; }
    void Hide() { m_visible = false; }
    bool IsVisible() const { return m_visible; }
    // Null when no element has the id.
    Element* GetElementById(const String& id);

private:
    friend class Context;
    ElementDocument(Context* context, String url, String source);
    ~ElementDocument() override = default;

    Context* m_context;
    std::vector<std::unique_ptr<Element>> m_elements;
    String m_sourceUrl;
    String m_source;
    bool m_visible = false;
};

class Context : public ReferenceCountable {
public:
    const String& GetName() const { return m_name; }
    Vector2i GetDimensions() const { return m_dimensions; }
    void SetDimensions(const Vector2i& dimensions) { m_dimensions = dimensions; }

    // The document with a reference for the caller; null (logged) when the
    // file cannot be read.
    ElementDocument* LoadDocument(const String& path);
    // Released by the context at its next Update.
    void UnloadDocument(ElementDocument* document);
    void UnloadAllDocuments();
    // Documents loaded and not unloaded.
    int GetNumDocuments() const { return int(m_documents.size()); }
    ElementDocument* GetDocument(int index) const;
    bool Update();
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

bool Initialise();
void Shutdown();
bool IsInitialised();

// Each takes a reference on the new interface and gives back the old one's.
void SetSystemInterface(SystemInterface* system);
SystemInterface* GetSystemInterface();
void SetFileInterface(FileInterface* files);
FileInterface* GetFileInterface();

// The new context carries one reference for the caller.
Context* CreateContext(const String& name, const Vector2i& dimensions);
Context* GetContext(const String& name);
Context* GetContext(int index);
int GetNumContexts();

}  // namespace Rocket::Core
