#pragma once
// The vehicle editor: the hub page on which the player assembles a vehicle
// from the parts he owns, names it, picks its loadout and saves it through
// the inventory. A stacked menu of part pages from the scripts
// ("HubMenu".GetVehicleEditorMenu) drives the part grid; the install rules
// (vehicle_editor_install.cpp) and the pages' own actions
// (vehicle_editor_pages.cpp) change the vehicle, which VehicleParts holds.
//
// Threads: construction and ReloadLuaData on the Lua thread; Activate,
// Update and the queries in the hub's update; the markup and render passes
// read only the frame's VehicleEditorMenuVisual. SaveResult runs in the
// inventory's poll on another task and only publishes its result, which the
// next Update takes.
#include "menu/vehicle_editor_menu_def.h"
#include "menu/rml_quad.h"
#include "menu/rml_quad_2d.h"
#include "menu/stacked_menu.h"
#include "menu/vehicle_editor_loadout_select.h"
#include "menu/vehicle_editor_name_input.h"
#include "menu/vehicle_editor_part_grid.h"
#include "menu/vehicle_editor_vehicle_details.h"
#include "menu/vehicle_thumbnail_renderer.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"
#include "vehicle/car_config.h"

namespace tavik {

class AssetScope;
class GameSystems;
class Inventory;
class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
class StreamingModelPool;
class TextureFactory;
struct CameraData;
struct RenderTime;
class VehicleParts;
struct VehiclePart;
struct VehiclePartDef;
namespace gx {
class GpuDevice;
}

// What the editor works on: the hub's part catalogue and vehicles, and the
// inventory that saves them. Either may be missing (no editing, no saving).
struct VehicleEditorContext {
    VehicleParts* parts = nullptr;
    Inventory* inventory = nullptr;
    s64 thumbgen = 0;  // the "thumbgen" option: not 0 renders part thumbnails, from that item definition
    gx::GpuDevice* device = nullptr;  // the thumbnails' textures; none: no thumbnails
};

enum class EditorPopupKind : u32 { None = 0, Busy = 1, Message = 2, Question = 3 };

// The message popup as the render side draws it, on the 1920 x 1080 canvas.
struct VehicleEditorMessageQuad {
    TextureId texture;
    float rect[4] = {};  // left, top, right, bottom
    float uv[4] = {};
    u8 colour[4] = {};  // red, green, blue, alpha
};

// The editor's share of the hub's frame record.
struct VehicleEditorMenuVisual {
    static constexpr u32 kMessageSize = 128;

    StackedMenuVisual stackedMenu;
    PartGridVisual partGrid;
    VehicleEditorDetailsVisual details;
    RMLQuadVisual closePrompt;
    VehicleEditorMessageQuad messageQuad;
    VehicleEditorLoadoutVisual loadout;
    char message[kMessageSize] = {};
    EditorPopupKind popupKind = EditorPopupKind::None;
    bool active = false;
    bool nameInputActive = false;
    bool partGridActive = false;
};

class VehicleEditorMenu;

class ImGuiVehicleEditorMenuWindow final : public ImGuiDeveloperWindow {
public:
    ImGuiVehicleEditorMenuWindow(VehicleEditorMenu& menu, VehicleParts* parts)
        : ImGuiDeveloperWindow("VehicleEditorMenu"), m_menu(&menu), m_parts(parts) {}
    ~ImGuiVehicleEditorMenuWindow() override { Unregister(); }
    const char* GetCategory(int level) const override;
    void Draw() override;

    VehicleEditorMenu* m_menu;
    VehicleParts* m_parts;
};

class VehicleEditorMenu {
public:
    static constexpr const char* kDocument = "vehicleeditormenu.rml";
    static constexpr const char* CustomiseVehicleMenuId = "Customise Vehicle";
    static constexpr const char* kBuildNew = "Build New";
    static constexpr const char* kName = "Name";
    static constexpr const char* kLoadoutProfile = "Loadout Profile";
    static constexpr const char* kBuildToDoList = "Build to-do list";
    static constexpr const char* kDefaultLoadout = "upgrades";
    static constexpr u32 kMessageSize = VehicleEditorMenuVisual::kMessageSize;
    static constexpr u32 kToDoEntries = 6;

    enum SubState : s32 {
        None = 0,
        ErrorMessage = 1,
        ConfirmInstall = 2,
        SaveFailed = 3,
        OfflineWarning = 4,
        TakeFromOtherVehicle = 5,
        Saving = 6,
        Exit = 7,
    };

    // A page that offers a body slot a vehicle needs to race.
    struct RequiredBodyItem {
        const VehicleEditorMenuDef* def = nullptr;
        CarConfig::BodyPartModel bodyPartId = CarConfig::BodyPartModel_NumOf;
    };

    // The hub's form: its systems' parts and inventory (none without systems).
    VehicleEditorMenu(Scope& scope, GameSystems* systems, LuaState* lua);
    VehicleEditorMenu(Scope& scope, const VehicleEditorContext& context, LuaState* lua);
    VehicleEditorMenu(const VehicleEditorMenu&) = delete;
    VehicleEditorMenu& operator=(const VehicleEditorMenu&) = delete;

    // --- Lifecycle (vehicle_editor_menu.cpp) ---
    // Opens on the root page, or on its top-level page menuId; vehicle may
    // be none.
    void Activate(const char* menuId, VehiclePart* vehicle);
    void Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time, LuaState* lua,
                VehicleEditorMenuVisual& visual);
    // The part thumbnails' game side: every frame of the hub, open editor
    // or not, so a "thumbgen" run needs no player. Nothing without them.
    void UpdateThumbnails(StreamingModelPool* pool, ThumbnailRequest& out);
    bool IsActive() const;
    VehiclePart* GetVehicle() const { return m_vehicle; }
    // Whether the player left without saving; cleared by the call.
    bool TakeReloadRequest();
    // The developer export of the edited vehicle (a named vehicle ready to
    // race) into the user folder; whether it wrote the file.
    bool CreateLua();
    void Save();
    // The inventory's completion; caller is the editor. Any task.
    static void SaveResult(void* caller, const char* error);

    // The filters and sorts, the quads' curves and the loadout quads.
    void ReloadLuaData(LuaState& lua);
    // Every quad's document reloads on its next markup pass.
    void ReloadMarkup();
    // The part grid's pictures, from the hub's precache.
    void LoadTextures(AssetScope& assets, TextureFactory& textures);
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();
    void ReleaseGraphics(gx::GpuDevice& device);

    // --- Markup pass and scene step ---
    // The frame's record into the panels' documents: part grid, vehicle
    // details, stacked menu, the close prompt or the popup, the loadout
    // panels. Nothing for an inactive editor.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const VehicleEditorMenuVisual& visual);
    // The render side of the same record: the part grid's models and quads,
    // the panels' quads and the popup in front of view.
    void UpdateScene(const VehicleEditorMenuVisual& visual, const CameraData& view, MenuRenderer& menu,
                     const RenderTime& time, StreamingModelPool* pool);

    // --- Installation (vehicle_editor_install.cpp) ---
    void InstallPart(const VehiclePartDef* partToInstall, bool checkAttachments);
    void InstallPart(Owner<VehiclePart>& slot, const VehiclePartDef* parent, const VehiclePartDef* partToInstall,
                     u32 childSlots, bool checkAttachments);
    VehiclePart* UninstallPart(VehiclePart* vehicle, const VehiclePartDef* partToUninstall);
    VehiclePart* UninstallPartFromOther(const VehiclePartDef* partDef);
    void LosingAttachmentsError(const VehiclePartDef* partToInstall);
    void ParentTypeError(const VehiclePartDef* partToInstall, const VehiclePartDef* parent);
    void MissingParentError(const VehiclePartDef* partToInstall);
    void ActivatePartGrid();

    // --- Pages (vehicle_editor_pages.cpp) ---
    static ArrayView<StackedMenuDef> BuildStackedMenuDefs(Scope& scope, const ArrayData<VehicleEditorMenuDef>& defs);
    void CollectRequiredBodyItems(const VehicleParts& parts, const VehicleEditorMenuDef& def);
    bool UpdateMenuState(Scope& frameScope, MenuUserInput& input);
    void RefreshItemsEnabled();
    bool GoToPartIdMenu(const char* partId);
    static const VehicleEditorMenuDef* FindMenuDefWithPartId(const char* partId,
                                                             const ArrayData<VehicleEditorMenuDef>& defs);
    bool AddFirstMissingCornerPart(const VehicleParts& parts, rde::vector<const VehicleEditorMenuDef*>& toDo,
                                   const VehiclePart* cornerPart, s32 cornerValue) const;

    SubState GetSubState() const { return SubState(m_activeSubState); }
    const char* Message() const { return m_message; }
    // The top page's name is menuId.
    bool IsTopPage(const char* menuId) const;
    // The open menu presents rear-spoiler or mechanical parts, which the
    // platform turns round to show.
    bool IsMechanicalView() const;

    Ptr<StackedMenu> m_stackedMenu;
    VehicleThumbnailRenderer* m_thumbnailRenderer = nullptr;  // only with "thumbgen"
    Ptr<VehicleEditorPartGrid> m_partGrid;
    Ptr<VehicleEditorNameInput> m_nameInput;
    Ptr<VehicleEditorVehicleDetails> m_vehicleDetails;
    Ptr<VehicleEditorLoadoutSelect> m_loadoutSelect;
    MarkupCache m_closePromptCache;
    MarkupCache m_messageCache;
    Ptr<RMLQuad> m_closePrompt;
    Ptr<RMLQuad2D> m_messagePopup;
    VehicleEditorMenuDef m_rootDef;
    rde::vector<RequiredBodyItem> m_requiredBodyItems;
    ArrayData<rde::string> m_filters;
    ArrayData<rde::string> m_sorts;
    u32 m_filterIndex = 0;
    u32 m_sortIndex = 0;
    s32 m_activeSubState = None;
    const VehiclePartDef* m_pendingInstallPart = nullptr;
    VehiclePart* m_vehicle = nullptr;
    char m_message[kMessageSize] = {};
    float m_messageTime = 0.0f;
    bool m_reloadVehicles = false;
    const VehiclePartDef* m_takeFromOtherPart = nullptr;
    ImGuiVehicleEditorMenuWindow* m_devWindow = nullptr;

    VehicleEditorContext m_context;
    Scope* m_scope;  // the hub's: the loadout quads are made in it
    LuaState* m_lua = nullptr;
    // SaveResult's hand-over: 0 none, else a SaveOutcome; the error text is
    // written before the word.
    Atomic m_saveOutcome;
    char m_saveError[kMessageSize] = {};

private:
    enum SaveOutcome : int { kSaveNone = 0, kSaveDone = 1, kSaveError = 2 };

    void SetMessage(SubState state, const char* text);
    void TakeSaveOutcome();
    void UpdateSubState(MenuUserInput& input);
    void OpenNameInput(bool discardOption);
    void BuildToDoList(Scope& frameScope);
    const char* CurrentFilter() const;
    const char* CurrentSort() const;
};

}  // namespace tavik
