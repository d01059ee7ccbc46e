/*
 * Keeps the strings in one place as constants for the loop code: its log channel, message formats
 * and the Lua names and chunks. The conversions in a format must match the arguments at the place
 * that logs it.
 */
#pragma once
// The exact texts of the game systems: fatal errors, log lines, script
// globals and chunks, box captions.
namespace tavik::game_systems_texts {

constexpr const char* kChannel = "GameSystems";

// Fatal errors.
constexpr const char* kFailedGpu = "Failed to initialize GPU";
constexpr const char* kFailedBlobLoader = "Failed to initialize blob loader";
constexpr const char* kInvalidLua = "Invalid lua code";
constexpr const char* kNoPacksForLevel = "The content has no shader packs for the GPU's feature level, %s";
constexpr const char* kPipelinePack = "pipeline.fxp";

// The count is the ring's capacity less one, the most events it can hold.
constexpr const char* kWindowRingFull = "Window event ring full (%u events waiting): event dropped";
constexpr const char* kWebHostFailed = "Developer web host not started on %s:%u: %s";
constexpr const char* kWebHostNoAddress = "Developer web host not started: no address";
// The name is cut to 64 characters, and the length is the loader's bounded count, so 512 stands
// for anything of 512 characters or more.
constexpr const char* kModuleNameTooLong = "Lua module name too long (%u characters): %.64s...";
// Shows the name after its colons have become slashes.
constexpr const char* kModuleNameUnsafe = "Lua module name refused: %s";
constexpr const char* kNoPartCatalogue = "Vehicle part catalogue %s did not load: no parts";
constexpr const char* kOisPackMissing = "Developer web host without its \"ois\" pack";

// Script start-up.
constexpr const char* kProjectName = "Korvo";
// Looked up as a Lua global, so the script must define exactly this name.
constexpr const char* kMainFunction = "main";
constexpr const char* kFontsFunction = "GlobalGuiFonts";
// Lua source, not just a name: running the chunk sets the global to true.
constexpr const char* kArcadeChunk = "g_arcade = true";
constexpr const char* kArcadeChunkName = "g_arcade";
constexpr const char* kDemoChunk = "g_demo = true";
constexpr const char* kDemoChunkName = "g_demo";
constexpr const char* kExpoCompChunk = "g_expoComp = true";
constexpr const char* kExpoCompChunkName = "g_expoComp";

constexpr const char* kLuaErrorCaption = "Lua error";

constexpr const char* kAssetScopeName = "GameSystems";
constexpr const char* kLoadedCallbackName = "GameSystems";
constexpr const char* kGamePack = "game";
constexpr const char* kOisPack = "ois";

}  // namespace tavik::game_systems_texts
