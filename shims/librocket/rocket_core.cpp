#include "librocket/rocket_core.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace Rocket::Core {

namespace {

struct RocketKitState {
    bool initialised = false;
    SystemInterface* system = nullptr;
    FileInterface* files = nullptr;
    std::vector<Context*> contexts;
};

RocketKitState& RocketKit() {
    static RocketKitState state;
    return state;
}

void RocketKitLog(Log::Type type, const String& message) {
    if (SystemInterface* system = RocketKit().system) system->LogMessage(type, message);
}

template <class T>
void RocketKitSwapInterface(T*& slot, T* next) {
    if (next) next->AddReference();
    T* old = slot;
    slot = next;
    if (old) old->RemoveReference();
}

}  // namespace

void ReferenceCountable::AddReference() {
    if (m_referenceCount++ == 0) OnReferenceActivate();
}

void ReferenceCountable::RemoveReference() {
    if (m_referenceCount <= 0) return;  // a release too many: the object is gone or never held
    if (--m_referenceCount == 0) OnReferenceDeactivate();
}

void ReferenceCountable::OnReferenceDeactivate() { delete this; }

bool SystemInterface::LogMessage(Log::Type, const String&) { return true; }

std::size_t FileInterface::Length(FileHandle file) {
    const std::size_t at = Tell(file);
    Seek(file, 0, 2);
    const std::size_t length = Tell(file);
    Seek(file, long(at), 0);
    return length;
}

void Element::SetInnerRML(const String& rml) {
    m_inner = rml;
    ++m_changes;
}

void Element::SetPseudoClass(const String& name, bool active) {
    if (active)
        m_pseudo.insert(name);
    else
        m_pseudo.erase(name);
    ++m_changes;
}

void Element::SetProperty(const String& name, const String& value) {
    m_properties[name] = value;
    ++m_changes;
}

String Element::GetPropertyText(const String& name) const {
    auto it = m_properties.find(name);
    return it == m_properties.end() ? String() : it->second;
}

void Element::SetVisible(bool visible) {
    m_visible = visible;
    ++m_changes;
}

// Every id="..." (or '...') attribute makes an element; its inner RML is the
// text up to the next tag.
ElementDocument::ElementDocument(Context* context, String url, String source)
    : m_context(context), m_sourceUrl(static_cast<String&&>(url)), m_source(static_cast<String&&>(source)) {
    const String& src = m_source;
    for (std::size_t at = src.find("id="); at != String::npos; at = src.find("id=", at + 3)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(src[at - 1])) || src[at - 1] == '-' || src[at - 1] == '_'))
            continue;
        const std::size_t q = at + 3;
        if (q >= src.size() || (src[q] != '"' && src[q] != '\'')) continue;
        const std::size_t end = src.find(src[q], q + 1);
        if (end == String::npos) break;
        const std::size_t open = src.find('>', end);
        const std::size_t close = open == String::npos ? String::npos : src.find('<', open);
        String inner = open == String::npos ? String() : src.substr(open + 1, (close == String::npos ? src.size() : close) - open - 1);
        m_elements.push_back(std::make_unique<Element>(src.substr(q + 1, end - q - 1), static_cast<String&&>(inner)));
    }
}

Element* ElementDocument::GetElementById(const String& id) {
    for (const std::unique_ptr<Element>& e : m_elements)
        if (e->GetId() == id) return e.get();
    return nullptr;
}

ElementDocument* Context::LoadDocument(const String& path) {
    FileInterface* files = RocketKit().files;
    const FileHandle file = files ? files->Open(path) : 0;
    if (!file) {
        RocketKitLog(Log::LT_ERROR, "Failed to open file " + path);
        return nullptr;
    }
    String source(files->Length(file), '\0');
    const std::size_t read = source.empty() ? 0 : files->Read(source.data(), source.size(), file);
    files->Close(file);
    source.resize(read);
    if (source.empty()) {
        RocketKitLog(Log::LT_ERROR, "Failed to load document from " + path + ": empty");
        return nullptr;
    }
    // The context's reference plus the caller's.
    auto* document = new ElementDocument(this, path, static_cast<String&&>(source));
    document->AddReference();
    m_documents.push_back(document);
    document->Show();
    return document;
}

void Context::UnloadDocument(ElementDocument* document) {
    auto it = std::find(m_documents.begin(), m_documents.end(), document);
    if (it == m_documents.end()) return;
    m_documents.erase(it);
    document->m_context = nullptr;
    document->Hide();
    m_unloaded.push_back(document);
}

void Context::UnloadAllDocuments() {
    while (!m_documents.empty()) UnloadDocument(m_documents.back());
}

ElementDocument* Context::GetDocument(int index) const {
    return index >= 0 && index < GetNumDocuments() ? m_documents[size_t(index)] : nullptr;
}

bool Context::Update() {
    ReleaseUnloaded();
    return true;
}

void Context::ReleaseUnloaded() {
    std::vector<ElementDocument*> unloaded;
    unloaded.swap(m_unloaded);
    for (ElementDocument* document : unloaded) document->RemoveReference();
}

void Context::OnReferenceDeactivate() {
    auto& contexts = RocketKit().contexts;
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    delete this;
}

Context::~Context() {
    UnloadAllDocuments();
    ReleaseUnloaded();
}

bool Initialise() {
    RocketKit().initialised = true;
    return true;
}

void Shutdown() {
    RocketKitState& kit = RocketKit();
    std::vector<Context*> alive;
    alive.swap(kit.contexts);
    for (Context* context : alive) {
        char line[512];
        std::snprintf(line, sizeof(line), "Context '%s' still active on shutdown.", context->GetName().c_str());
        RocketKitLog(Log::LT_WARNING, line);
        delete context;
    }
    kit.initialised = false;
    RocketKitSwapInterface<FileInterface>(kit.files, nullptr);
    RocketKitSwapInterface<SystemInterface>(kit.system, nullptr);
}

bool IsInitialised() { return RocketKit().initialised; }

void SetSystemInterface(SystemInterface* system) { RocketKitSwapInterface(RocketKit().system, system); }
SystemInterface* GetSystemInterface() { return RocketKit().system; }
void SetFileInterface(FileInterface* files) { RocketKitSwapInterface(RocketKit().files, files); }
FileInterface* GetFileInterface() { return RocketKit().files; }

Context* CreateContext(const String& name, const Vector2i& dimensions) {
    RocketKitState& kit = RocketKit();
    if (!kit.initialised) return nullptr;
    if (GetContext(name)) {
        RocketKitLog(Log::LT_ERROR, "Failed to create context '" + name + "', context already exists.");
        return nullptr;
    }
    if (name.empty() || dimensions.x < 1 || dimensions.y < 1) {
        RocketKitLog(Log::LT_ERROR, "Failed to create context '" + name + "': no name or no size.");
        return nullptr;
    }
    auto* context = new Context(name, dimensions);
    kit.contexts.push_back(context);
    return context;
}

Context* GetContext(const String& name) {
    for (Context* context : RocketKit().contexts)
        if (context->GetName() == name) return context;
    return nullptr;
}

Context* GetContext(int index) {
    const auto& contexts = RocketKit().contexts;
    return index >= 0 && index < int(contexts.size()) ? contexts[size_t(index)] : nullptr;
}

int GetNumContexts() { return int(RocketKit().contexts.size()); }

}  // namespace Rocket::Core
