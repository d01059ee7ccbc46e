#pragma once
// The Lua area's own texts, in one place.

namespace tavik::lua_texts {

constexpr const char* kLogFormat = "Lua: %s\n";
constexpr const char* kChannel = "Lua";

// Package loader.
constexpr const char* kLoaderInitError = "package loader initialization error";
constexpr const char* kFileNotFound = "file not found";
constexpr const char* kLoaderError = "package loader error";
// A module's chunk that returned nil or false: require would take it as loaded.
constexpr const char* kModuleReturned = "Script %s returned %s";
constexpr const char* kModuleReturnedWhy = "Script %s returned %s: %s";

// Stack and calls.
constexpr const char* kStackMismatch = "Stack unwinding mismatch... %d == %d";
constexpr const char* kFailedToCall = "Failed to call Lua function";
constexpr const char* kReleaseReferences = "Always Release LuaTableReference's before they go out of scope";

// Arguments.
constexpr const char* kExpectedTable = "Expected table";
constexpr const char* kExpectedFunction = "Expected function";
constexpr const char* kExpectedString = "Expected string";
constexpr const char* kTypeError = "Expected %s, received %s (%s)";
constexpr const char* kArgCount = "Expected %d args, received %d";
constexpr const char* kNullArgument = "Argument %d is a NULL reference (%s)";
constexpr const char* kNullSelf = "NULL reference!";
constexpr const char* kNullReference = "NULL reference";
constexpr const char* kUnknownUserdata = "Unknown userdata type";
constexpr const char* kNoTableConversion = "This type does not support conversion from a table";
// A table result read into a new value needs the caller's scratch scope.
constexpr const char* kScratchScopeRequired =
    "Can only convert table to temporarily allocated TValue & dealloc after function call if a scratch scope is "
    "provided";
constexpr const char* kReaderDepth = "Tables read inside one another more than %d deep";
constexpr const char* kMissingMember = "%s %s::%s was missing from the table";

constexpr const char* kInterrupted = "Script interrupted";
// A handle kept past the scope it was made in.
constexpr const char* kEndedScope = "%s was made in a scope that has ended";
constexpr const char* kScopeSlotsFull = "Too many scopes hold script handles: new handles go unchecked";

// Globals and chunks.
constexpr const char* kProject = "Korvo";
constexpr const char* kUnloadChunk = "RELOAD";
constexpr const char* kPrivate = "Private";
constexpr const char* kPushSuffix = "_Push";

}  // namespace tavik::lua_texts
