/*
 * Keeps the kit's shared state and runs its life from setup to shutdown. The host sets its
 * interfaces, calls Initialise, creates contexts and loads documents into them; Context::Update
 * then restyles and lays out changed documents, and Context::Render draws the visible ones.
 * Interfaces, contexts and documents are reference counted, and dropping the last reference runs a
 * hook that by default deletes the object. Textures are shared through a table of slots with user
 * counts. All of this goes through the single RocketKit() state, which is used without locks.
 */
#include "librocket/rocket_core.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "librocket/rocket_internal.h"

namespace Rocket::Core {

namespace {

template <class T>
void RocketKitSwapInterface(T*& slot, T* next) {
    // The new interface gains its reference before the old one loses its own, so setting the same
    // interface again cannot drop its count to zero in between.
    if (next) next->AddReference();
    // The old interface lets go while it still holds the slot, so a renderer
    // gives back its textures.
    T* old = slot;
    if (old) old->RemoveReference();
    slot = next;
}

}  // namespace

RocketKitState& RocketKit() {
    // Built on first use, so code running during static initialization can already call this.
    static RocketKitState state;
    return state;
}

void Log::Message(Type type, const char* format, ...) {
    SystemInterface* system = RocketKit().system;
    // Without a system interface the message is dropped.
    if (!system) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // Cuts a message at 1023 characters and always terminates it.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    system->LogMessage(type, line);
}

void ReferenceCountable::AddReference() {
    // The hook runs on each step from 0 to 1, not on later references.
    if (m_referenceCount++ == 0) OnReferenceActivate();
}

void ReferenceCountable::RemoveReference() {
    if (m_referenceCount <= 0) return;  // a release too many: the object is gone or never held
    // The hook may delete the object, so no member may be touched after this line.
    if (--m_referenceCount == 0) OnReferenceDeactivate();
}

// Objects that keep this default must be allocated with new.
void ReferenceCountable::OnReferenceDeactivate() { delete this; }

int SystemInterface::TranslateString(String& translated, const String& input) {
    translated = input;
    return 0;
}

void SystemInterface::JoinPath(String& translated, const String& documentPath, const String& path) {
    // Keeps the document's folder with its slash: "ui/menu.rml" and "a.rcss" give "ui/a.rcss".
    // Without a slash the path is used alone. Only '/' counts, and ".." is not resolved.
    const std::size_t slash = documentPath.rfind('/');
    translated = slash == String::npos ? path : documentPath.substr(0, slash + 1) + path;
}

bool SystemInterface::LogMessage(Log::Type, const String&) { return true; }

std::size_t FileInterface::Length(FileHandle file) {
    // Measures by seeking to the end, then restores the old position so a read in progress is not
    // disturbed. The origins are those of fseek: 2 is the end, 0 the start.
    const std::size_t at = Tell(file);
    Seek(file, 0, 2);
    const std::size_t length = Tell(file);
    Seek(file, long(at), 0);
    return length;
}

CompiledGeometryHandle RenderInterface::CompileGeometry(Vertex*, int, int*, int, TextureHandle) { return 0; }
void RenderInterface::RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) {}
void RenderInterface::ReleaseCompiledGeometry(CompiledGeometryHandle) {}
// A renderer without textures keeps these defaults; AcquireKitTexture then logs a warning and
// stores the slot as not loaded.
bool RenderInterface::LoadTexture(TextureHandle&, Vector2i&, const String&) { return false; }
bool RenderInterface::GenerateTexture(TextureHandle&, const byte*, const Vector2i&) { return false; }
void RenderInterface::ReleaseTexture(TextureHandle) {}

void RenderInterface::OnReferenceDeactivate() {
    // Textures go back first, while the renderer still exists; Release may dispose of it.
    ReleaseKitTextures(this);
    Release();
}

void ReleaseKitTextures(RenderInterface* render) {
    RocketKitState& kit = RocketKit();
    // The handles belong to the renderer in the slot, so any other renderer must not be given
    // them.
    if (!render || kit.render != render) return;
    for (KitTexture& texture : kit.textures) {
        if (texture.loaded) render->ReleaseTexture(texture.handle);
        // Source and user count stay, so the indices elements hold remain valid, and the cleared
        // flag keeps ReleaseKitTexture from releasing the handle again.
        texture.loaded = false;
        texture.handle = 0;
    }
    for (TextureHandle handle : kit.generated) render->ReleaseTexture(handle);
    kit.generated.clear();
    ReleaseFontSizes();
}

// Returns a slot index that the caller must hand to ReleaseKitTexture once per call. A failed load
// takes a slot too, so asking again for that source finds it and does not retry while it has
// users.
int AcquireKitTexture(const String& source) {
    RocketKitState& kit = RocketKit();
    for (std::size_t i = 0; i < kit.textures.size(); ++i) {
        if (kit.textures[i].source != source) continue;
        ++kit.textures[i].users;
        return int(i);
    }
    KitTexture texture;
    texture.source = source;
    texture.users = 1;
    if (kit.render) texture.loaded = kit.render->LoadTexture(texture.handle, texture.dimensions, source);
    if (!texture.loaded) Log::Message(Log::LT_WARNING, "Failed to load texture from %s.", source.c_str());
    // Free slots are reused so a document reloaded many times keeps the table small.
    for (std::size_t i = 0; i < kit.textures.size(); ++i) {
        if (kit.textures[i].users != 0) continue;
        kit.textures[i] = texture;
        return int(i);
    }
    kit.textures.push_back(texture);
    return int(kit.textures.size() - 1);
}

void ReleaseKitTexture(int index) {
    RocketKitState& kit = RocketKit();
    if (index < 0 || std::size_t(index) >= kit.textures.size()) return;
    KitTexture& texture = kit.textures[std::size_t(index)];
    // Ignores a release too many, and stops while other users remain.
    if (texture.users <= 0 || --texture.users > 0) return;
    if (texture.loaded && kit.render) kit.render->ReleaseTexture(texture.handle);
    // The slot is emptied but not erased, since erasing would shift the indices others hold.
    texture = KitTexture{};
}

void Context::SetDimensions(const Vector2i& dimensions) {
    m_dimensions = dimensions;
    // Only marks the documents; the new size takes effect at the next Update.
    for (ElementDocument* document : m_documents) document->m_dirty = true;
}

ElementDocument* Context::LoadDocument(const String& path) {
    bool ok = false;
    String source = ReadKitFile(path, ok);
    if (!ok) {
        Log::Message(Log::LT_ERROR, "Failed to open file %s", path.c_str());
        return nullptr;
    }
    return LoadDocumentFromMemory(source, path);
}

ElementDocument* Context::LoadDocumentFromMemory(const String& rml, const String& path) {
    auto* document = new ElementDocument(this, path, rml);
    if (!ParseRml(rml, *document, document)) {
        Log::Message(Log::LT_ERROR, "Failed to load document from %s: no rml root.", path.c_str());
        document->m_context = nullptr;
        document->RemoveReference();
        return nullptr;
    }
    // Building the tree is no change: counts start at the loaded document.
    struct ZeroChanges {
        static void Of(Element& e) {
            e.m_changes = 0;
            for (Element* child : e.m_children) Of(*child);
        }
    };
    ZeroChanges::Of(*document);
    document->m_documentChanges = 0;
    // The context's reference plus the caller's.
    document->AddReference();
    // Load order is also drawing order: Render walks this list from the front, so later documents
    // are drawn after earlier ones.
    m_documents.push_back(document);
    document->Show();
    return document;
}

void Context::UnloadDocument(ElementDocument* document) {
    auto it = std::find(m_documents.begin(), m_documents.end(), document);
    // A document of another context, or one already unloaded, is ignored.
    if (it == m_documents.end()) return;
    m_documents.erase(it);
    document->m_context = nullptr;
    document->Hide();
    // The context's reference is dropped later, by ReleaseUnloaded, so code running inside the
    // document can unload it without destroying it under itself.
    m_unloaded.push_back(document);
}

// Ends because UnloadDocument removes the document it is given from the list.
void Context::UnloadAllDocuments() {
    while (!m_documents.empty()) UnloadDocument(m_documents.back());
}

ElementDocument* Context::GetDocument(int index) const {
    return index >= 0 && index < GetNumDocuments() ? m_documents[size_t(index)] : nullptr;
}

bool Context::Update() {
    ReleaseUnloaded();
    for (ElementDocument* document : m_documents) {
        if (!document->m_dirty) continue;
        // Cleared before the passes, so a mark set while they run survives until the next Update.
        document->m_dirty = false;
        // Styles come first because the layout works from them.
        RocketStylePass::Restyle(*document);
        RocketLayoutPass::Layout(*document, m_dimensions);
    }
    return true;
}

bool Context::Render() {
    RenderInterface* render = RocketKit().render;
    if (!render) return false;
    for (ElementDocument* document : m_documents)
        if (document->IsShown()) RocketRenderPass::Render(*document, *render);
    return true;
}

void Context::ReleaseUnloaded() {
    std::vector<ElementDocument*> unloaded;
    // Takes the list away before releasing, so an unload triggered by a document's destruction
    // goes to a fresh list and not the one being walked.
    unloaded.swap(m_unloaded);
    for (ElementDocument* document : unloaded) document->RemoveReference();
}

void Context::OnReferenceDeactivate() {
    auto& contexts = RocketKit().contexts;
    // Leaves the kit's list before deletion, so GetContext cannot return a dead context.
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    delete this;
}

Context::~Context() {
    // Unloading only queues the documents; the second call drops the references.
    UnloadAllDocuments();
    ReleaseUnloaded();
}

bool Initialise() {
    RocketKitState& kit = RocketKit();
    // A file interface is not required here; without one, ReadKitFile reports failure.
    if (!kit.system || !kit.render) {
        kit.initialised = false;
        return false;
    }
    kit.initialised = true;
    return true;
}

void Shutdown() {
    RocketKitState& kit = RocketKit();
    std::vector<Context*> alive;
    // Empties the kit's list first, so no lookup finds a context while it is being destroyed.
    alive.swap(kit.contexts);
    for (Context* context : alive) {
        Log::Message(Log::LT_WARNING, "Context '%s' still active on shutdown.", context->GetName().c_str());
        // Deletes whatever the reference count says, so context pointers still held by the host
        // become invalid.
        delete context;
    }
    kit.initialised = false;
    // Must come while the renderer is still in its slot, and before the table with the handles is
    // cleared.
    ReleaseKitTextures(kit.render);
    kit.textures.clear();
    ReleaseFonts();
    // The type is spelled out because it cannot be deduced from nullptr.
    RocketKitSwapInterface<RenderInterface>(kit.render, nullptr);
    RocketKitSwapInterface<FileInterface>(kit.files, nullptr);
    // The system interface goes last, so the steps above can still log.
    RocketKitSwapInterface<SystemInterface>(kit.system, nullptr);
}

bool IsInitialised() { return RocketKit().initialised; }

void SetSystemInterface(SystemInterface* system) { RocketKitSwapInterface(RocketKit().system, system); }
SystemInterface* GetSystemInterface() { return RocketKit().system; }
void SetFileInterface(FileInterface* files) { RocketKitSwapInterface(RocketKit().files, files); }
FileInterface* GetFileInterface() { return RocketKit().files; }
void SetRenderInterface(RenderInterface* render) { RocketKitSwapInterface(RocketKit().render, render); }
RenderInterface* GetRenderInterface() { return RocketKit().render; }

Context* CreateContext(const String& name, const Vector2i& dimensions) {
    RocketKitState& kit = RocketKit();
    if (!kit.initialised) return nullptr;
    // Names are unique, because lookup by name returns the first match.
    if (GetContext(name)) {
        Log::Message(Log::LT_ERROR, "Failed to create context '%s', context already exists.", name.c_str());
        return nullptr;
    }
    if (name.empty() || dimensions.x < 1 || dimensions.y < 1) {
        Log::Message(Log::LT_ERROR, "Failed to create context '%s': no name or no size.", name.c_str());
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

bool AcceptDocumentSource(const char* kind, const String& source) {
    // Refuses paths that start at a root and anything with a colon, such as a drive letter.
    bool refused = !source.empty() && (source[0] == '/' || source[0] == '\\' || source.find(':') != String::npos);
    for (std::size_t at = 0; !refused && at <= source.size();) {
        std::size_t end = source.find_first_of("/\\", at);
        if (end == String::npos) end = source.size();
        // Compares whole segments: "img/../a.tga" is refused, "a..b.tga" is not. An empty source
        // has one empty segment and is accepted.
        if (source.compare(at, end - at, "..") == 0) refused = true;
        at = end + 1;
    }
    if (refused)
        Log::Message(Log::LT_WARNING, "Refused %s source %s: outside the document's folders.", kind, source.c_str());
    return !refused;
}

// The ok flag tells an empty file, which succeeds with an empty string, from one that could not be
// opened.
String ReadKitFile(const String& path, bool& ok) {
    ok = false;
    FileInterface* files = RocketKit().files;
    const FileHandle file = files ? files->Open(path) : 0;
    if (!file) return String();
    const std::size_t length = files->Length(file);
    // Nothing the kit reads is that large; a wild length is a broken interface.
    String data(std::min<std::size_t>(length, std::size_t(256) << 20), '\0');
    const std::size_t read = data.empty() ? 0 : files->Read(data.data(), data.size(), file);
    files->Close(file);
    // A short read trims the buffer to the bytes received; the minimum guards against an interface
    // that reports more than it was asked for.
    data.resize(std::min(read, data.size()));
    ok = true;
    return data;
}

}  // namespace Rocket::Core
