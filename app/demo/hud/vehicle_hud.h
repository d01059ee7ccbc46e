#pragma once
// The vehicle HUDs of one local player: three kinds (cockpit, cockpit for a
// headset, trailing), of which the camera picks one each frame, each with its
// text laid out by a markup document rendered into a texture of its own; and
// the simple full-view text HUD of one local viewport (simple_vehicle_hud.h).
#include "scene/gameframedata.h"
#include "hud/markup_view.h"
#include "hud/simple_vehicle_hud.h"
#include "gameplay/vehicle_hud_data.h"
#include "hud/vehicle_hud_part_names.h"
#include "hud/vehicle_hud_parts.h"
#include "render/hologram_material.h"
#include "render/render_time.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AssetScope;
class ImGuiVehicleHudWindow;
class GameRenderPipe;
class GameSystems;
class LuaState;
class LuaTableReference;
class MarkupDrawList;
class MarkupElement;
class Scope;
class StreamingModelPool;
struct TutorialModuleVisual;
namespace gx {
class DrawItemScene;
class GpuContext;
class GpuDevice;
}

inline constexpr float kVehicleHudPi = 3.14159265358979f;

// A HUD model node's placement each frame.
struct HudDisplayMode {
    enum Type : s32 {
        Rigid = 0,
        FaceCamera = 1,
        UprightFaceCamera = 3,
        AimAtCamera = 4,
        PositionMarker = 5,  // 5 to 8, one per marker
        FusionMarker = 9,    // 9 to 12, one per marker
        SteeringWheel = 13,
    };
};

// Where the HUD's shows and material writes go: the model group and the
// material collection in the game, a journal in tests. Keys are part values.
class VehicleHudWrites {
public:
    virtual void SetNodeVisible(u32 nodeIndex, u8 mask) = 0;
    virtual bool IsNodeVisible(u32 nodeIndex) const = 0;
    // to's world becomes from's.
    virtual void CopyNodeWorld(u32 fromNode, u32 toNode) = 0;
    virtual void SetEmissive(u32 key, float level) = 0;
    virtual void SetEmissiveRGB(u32 key, const TVec4<float>& colour) = 0;
    virtual void SetOpacity(u32 key, float opacity) = 0;
    virtual void SetReveal(u32 key, float reveal) = 0;
    virtual void SetUnrevealedTint(u32 key, const TVec4<float>& tint) = 0;
    virtual void SetUvClippingRect(u32 key, const TVec4<float>& rect) = 0;
    virtual void SetUvOffsetScale(u32 key, const TVec4<float>& rect) = 0;
    virtual void SetDiffuseTexture(u32 key, TextureId texture) = 0;
    virtual void AnimateEmissive(u32 key, float time, float rest, float peak, float attack, float hold,
                                 float release, float gap) = 0;
    virtual void AnimateEmissiveRGB(u32 key, float time, const TVec4<float>& rest, const TVec4<float>& peak,
                                    float attack, float hold, float release, float gap) = 0;

protected:
    ~VehicleHudWrites() = default;
};

// The race state one HUD shows in a frame, gathered from the frame's records.
struct VehicleHudState {
    struct Panel {
        s32 type = 0;
        float abilityCost = 0.0f;
        float abilityAvailability = 0.0f;
    };
    struct Slot {
        s32 type = 0;
        s32 stage = 0;
        float fill = 0.0f;
    };
    struct SectorUpgrades {
        bool selectable[4] = {};
        s32 stages[4][4] = {};  // sector, kind
        s32 kindCost[4] = {};   // 0: the kind cannot be bought
        float kindFill[4] = {};
    };
    struct Vehicle {
        s32 team = 0;
        bool fusionActive = false;
        float fusionTime = 0.0f;
    };
    struct Marker {
        bool exists = false;
        s32 sector = 0;  // -1 before the first
        float sectorFraction = 0.0f;
    };

    // The vehicle.
    s32 viewIndex = -1;
    float steering = 0.0f;
    float tyreHeat[2] = {};    // rear left, rear right
    float tyreCharge[2] = {};  // rear left, rear right
    bool boosting = false;
    bool drsHidden = true;
    bool drsOpen = false;
    bool resetPrompt = false;
    bool resetting = false;
    bool wrongWay = false;
    s32 selectedPanel = -1;
    s32 team = 0;
    Panel panels[4];
    // Its checkpoint record.
    bool hasCheckpoint = false;
    s32 lap = 0;
    s32 currentSector = 1;  // 1-based
    float sinceSectorBoundary = 0.0f;
    // Energy and plasma.
    float energy = 0.0f;
    s32 energyFlow = 0;  // -1 draining, 0 steady, 1 gaining
    float sectorBonus = 0.0f;
    float plasmaFill = 0.0f;
    // Sector upgrades; hasSectorUpgrades false when the frame has none.
    bool hasSectorUpgrades = false;
    SectorUpgrades sectorUpgrades;
    // The frame's sectors.
    s32 sectorStages[4][4] = {};
    s32 ownerTeam[4] = {-1, -1, -1, -1};
    TVec4<float> teamColours[8] = {};
    float markerEmissive = 0.0f;
    // The vehicle's upgrades.
    bool hasUpgrades = false;
    bool upgradesShown = false;
    Slot slots[4];
    // Every vehicle of the frame (markers), up to four.
    u32 vehicleCount = 0;
    Vehicle vehicles[4];
    u32 markerCount = 0;
    Marker markers[4];
    // The anchor's up axis, for the gravity colour.
    TVec4<float> up{0.0f, 1.0f, 0.0f, 0.0f};
};

class VehicleHud {
public:
    // The HUD kinds scripts know (HudConfig's constants); m_hudtype indexes
    // the HUD configuration's model list with them.
    enum HudType : s32 { COCKPIT = HudConfig::COCKPIT, COCKPIT_VR = HudConfig::COCKPIT_VR, TRAILING = HudConfig::TRAILING };

#define tqVEHICLE_HUD_ENUM(name) name,
    enum Type : s32 { tqVEHICLE_HUD_PARTS(tqVEHICLE_HUD_ENUM) kNumParts };
#undef tqVEHICLE_HUD_ENUM
    static_assert(kNumParts == 308);

    // The part names, by part.
    static const char* const kPartNames[kNumParts];

    // padUpgrades is not used; plasma: the race has plasma. The developer
    // window is made in scope and dies with it.
    VehicleHud(Scope& scope, s32 hudtype, u32 localPlayer, LuaState* lua, const LuaTableReference* uidata,
               bool padUpgrades, bool plasma);
    // A HUD without scripts or window (tools, tests).
    VehicleHud(s32 hudType, u32 localPlayer);
    ~VehicleHud();
    VehicleHud(const VehicleHud&) = delete;
    VehicleHud& operator=(const VehicleHud&) = delete;

    // The HUD's tuning from uidata's "VehicleHudData": at construction and on
    // every script reload (the scene flags the markup for rebuild first).
    void LoadLuaData(LuaState& lua, const LuaTableReference& uidata);

    // The markup step (vehicle_hud_markup.cpp) of every second frame: the
    // vehicle's values into the document, which is re-rendered into the
    // HUD's texture (recorded into list, in the frame's "Scratch") only when
    // a value changed or the document was reloaded.
    void RenderUi(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual, u32 vehicleIndex, u32 laps);

    // The geometry entry of this HUD among geoCount; -1 (logged) when the
    // script's kind lies outside the list, so the HUD shows no geometry.
    s32 GeometryIndex(u32 geoCount) const;

    // --- Parts ---
    bool HasPart(u32 part) const { return part < kNumParts && m_partNodes[part] >= 0; }
    // The part's model node index; asserts that the model has it.
    s32 NodeIndex(u32 part) const;
    // The part by its exact name; -1 when none.
    s32 FindPart(const char* name) const;
    // The node's visibility by mask (true: all views); parts without a node
    // are skipped.
    void SetPartVisible(VehicleHudWrites& out, u32 part, u8 mask) const;
    void SetPartVisible(VehicleHudWrites& out, u32 part, bool visible) const {
        SetPartVisible(out, part, u8(visible ? 255 : 0));
    }
    bool IsPartVisible(const VehicleHudWrites& out, u32 part) const;
    // A part named in data (tutorial lists): an unknown name is logged.
    void SetNodeVisible(VehicleHudWrites& out, const char* node, bool visible) const;
    // The first group of the tuning with that name; null when none.
    const VehicleHUDGroup* FindGroup(const char* name) const;
    // The material key of a part ("GRAVITY_ARROW_3D" shares its arrow's).
    static u32 MaterialKey(u32 part) { return part == GRAVITY_ARROW_3D ? u32(GRAVITY_ARROW) : part; }

    // --- The model (vehicle_hud_model.cpp) ---
    // The model of this HUD's type in a vehicle's configuration: another
    // model than the one streamed releases that one's group and opens a new
    // one. A list without this type, or an empty entry, requests nothing.
    void AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool);
    // Hides every node of the HUD's model once its group is built.
    void UpdateSceneHidden(StreamingModelPool* pool);
    // The resource slot a "_rml" material reads the markup texture from.
    static constexpr u32 kRmlResourceSlot = 0;
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh,
                                                 void* userData, u32 nodeId, bool rerun);
    // The node's display mode; 0 outside the table.
    s32 NodeMode(u32 nodeIndex) const;

    // The frame's scene step of the HUD shown for vehicle: placement, the
    // indicator rules and the lesson overlays. viewWorld: the camera's world;
    // forwardOffset: how far along the vehicle's z axis the HUD sits.
    void UpdateScene(gx::GpuContext& context, gx::DrawItemScene* scene, StreamingModelPool* pool,
                     const RenderTime& time, const GameVisual& visual, u32 vehicle, const Mat4& viewWorld,
                     float forwardOffset, u32 vehicleCount, bool raceOver, const TutorialModuleVisual* tutorial);
    SceneUpdateRecord m_sceneUpdates;
    u32 m_lastSceneVehicle = ~0u;
    bool m_lastRaceOver = false;

    // The node placement of one node by its mode (row-vector matrices).
    // Mode 0 places roots only. Returns whether the node was placed; world
    // or local says which matrix was set.
    struct Placement {
        bool placed = false;
        bool isWorld = false;
        Mat4 matrix;
    };
    Placement PlaceNode(s32 mode, const gx::MdlNode& node, const Mat4& anchor, const Mat4& viewWorld,
                        const VehicleHudState& state) const;

    // --- The indicator rules (vehicle_hud_rules.cpp) ---
    void ApplyRules(VehicleHudWrites& out, const VehicleHudState& state, float time, float dt, bool raceOver);
    void ShowTimes(VehicleHudWrites& out, const VehicleHudState& state, float time);
    // The lesson overlays.
    void ApplyTutorial(VehicleHudWrites& out, const TutorialModuleVisual& tutorial, float time) const;

    // --- Precache, markup and graphics initialisation (vehicle_hud_init.cpp) ---
    static constexpr u32 kMarkupSize = 1024;
    static constexpr const char* kDocument = "vehiclehud2.rml";
    static constexpr const char* kMarkupName = "VehicleHudRML";
    static constexpr u32 kRmlTextureFlags = 3;
    // "GetHudConfig": loads the HUD sheet texture; a HUD type outside the
    // configuration's model list is reported.
    void Precache(GameSystems& systems, AssetScope& assets);
    // The context "VehicleHudRML" in scope and the document.
    void InitializeMarkup(Scope& scope);
    void LoadMarkupDocument();
    // The render texture "VehicleHudRML".
    void InitializeGraphics(gx::GpuDevice& device);
    void DisposeGraphics(gx::GpuDevice& device);
    void DisposeMarkup();

    // The texture rectangle of a part's markup element.
    struct PartElement {
        const void* element = nullptr;
        TVec4<float> rect{0.0f, 0.0f, 1.0f, 1.0f};
    };

    // The elements the markup pass writes that are not parts.
    static constexpr const char* kLapNumber = "lapnum";
    static constexpr const char* kLapCount = "lapnummax";
    // Per upgrade panel: the cost, the panel's cost and their two texts.
    static constexpr u32 kCostElements = 4;
    static const char* const kPanelCostIds[4][kCostElements];
    static const char* const kSectorUpgradeCostIds[4];

    // The values the markup pass last wrote; the unset ones never match.
    static constexpr u32 kOwnerNameBytes = 64;
    struct MarkupValues {
        s32 speed = -1;
        s32 lap = -1;
        s32 lapCount = -1;
        s32 position = -1;
        s32 energyUnits = -1;  // x 100
        s32 plasmaUnits = -1;  // x 100
        s32 sectorBonus = -1;  // x 100
        s32 ersBonus = -1;     // x 100
        s32 upgradeCost[4] = {-1, -1, -1, -1};
        float bestTime[4];
        float currentTime[4];
        float timeDifference[4];
        bool differenceCleared[4] = {};
        char ownerName[4][kOwnerNameBytes] = {};
        s32 sectorUpgradeCost[4] = {-1, -1, -1, -1};
        MarkupValues();
    };
    MarkupValues m_cache;
    // The non-part elements of the loaded document; null when missing.
    MarkupElement* m_lapElements[2] = {};
    MarkupElement* m_costElements[4][kCostElements] = {};
    MarkupElement* m_sectorUpgradeCostElements[4] = {};
    u32 m_markupRenders = 0;  // renders recorded

    OwnId<TextureId> m_rmlTexture;
    s32 m_partNodes[kNumParts];
    PartElement m_partElements[kNumParts];
    VehicleHudData m_vehicleHudData;
    HologramMaterialCollection m_materials;
    float m_drsOffGlow = 0.0f;
    float m_chargeLeft = 0.0f;
    float m_chargeRight = 0.0f;
    float m_resetFade = 0.0f;
    float m_wrongWayFade = 0.0f;
    s32 m_hudtype;
    bool m_plasmaShown = false;
    MarkupView m_markup;
    bool m_reloadMarkup = false;
    u32 m_frameCounter = 0;
    u8 padding[128];
    u32 m_modelId = 0;  // the model in the streaming group; 0: none
    rde::vector<HudDisplayMode::Type> m_nodeModes;
    AssetName m_modelName;
    u32 m_streamingId = 0;  // the pool's group; 0: none
    TextureAsset m_hudSheet;
    // The ability icons the HUD shows, by slot; 0: none.
    static constexpr u32 kAbilitySlots = 5;
    TextureId m_abilityTextures[kAbilitySlots] = {};
    ImGuiVehicleHudWindow* m_window = nullptr;
    VehicleHudPartNames m_partsByName;

    u32 m_localPlayer;
    LuaState* m_lua = nullptr;
    const LuaTableReference* m_uidata = nullptr;
    // What the last markup step drew for, and how often it ran.
    u32 m_lastVehicle = ~0u;
    u32 m_lastLaps = 0;
    u32 m_markupSteps = 0;
    // Tests: where the frame's writes go instead of the model and materials.
    VehicleHudWrites* m_writesOverride = nullptr;
    gx::GpuDevice* m_device = nullptr;  // the device the materials were made on
};

// The HUD's developer window: the HUD sheet and the markup texture.
class ImGuiVehicleHudWindow final : public ImGuiDeveloperWindow {
public:
    ImGuiVehicleHudWindow(const char* name, VehicleHud* hud) : ImGuiDeveloperWindow(name), m_hud(hud) {}
    ~ImGuiVehicleHudWindow() override { Unregister(); }

    // The window's name for a HUD type.
    static const char* NameOf(s32 hudtype);

    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return 64; }
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    void Draw() override;

    Ptr<VehicleHud> m_hud;
    bool m_showHudSheet = false;
    bool m_showRmlTexture = false;
    gx::GpuDevice* m_device = nullptr;
};

// The frame's records of one vehicle as the indicator rules read them.
void GatherVehicleHudState(VehicleHudState& s, const GameVisual& visual, ArrayView<const VehicleData> vehicles,
                           u32 vehicle, u32 vehicleCount);

// A local player's three vehicle HUDs, by kind; a slot may be empty.
struct VehicleHuds {
    static constexpr u32 kNumHuds = 3;

    // The HUD for a camera: kind 1 for the camera's mode 0, else kind 0 when
    // the camera is inside the vehicle, else kind 2. A missing one falls back
    // once to the next kind (0 to 1, 1 to 2); null when neither exists.
    VehicleHud* Select(s32 cameraMode, bool inside) const;
    // Each HUD's ability icons: the first five of textures (more is reported).
    void SetAbilities(ArrayView<const TextureId> textures);
    // VehicleHud::AcquireStreamingAssets and UpdateSceneHidden of every HUD.
    void AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool);
    void UpdateSceneHidden(StreamingModelPool* pool);

    VehicleHud* m_huds[kNumHuds] = {};
};


}  // namespace tavik
