#pragma once
// The start-up configuration's own texts: log channels and lines.

namespace tavik::config_texts {

inline constexpr const char kCommandLineChannel[] = "CommandLine";
inline constexpr const char kLauncherChannel[] = "Launcher";

inline constexpr const char kIgnoringParameter[] = "Ignoring command line parameter %s";
inline constexpr const char kUnknownValue[] = "Unknown %s '%s' for option %s; the setting is unchanged";
inline constexpr const char kOutOfRange[] = "Value '%s' of option %s is out of range; the setting is unchanged";
inline constexpr const char kNotANumber[] = "Value '%s' of option %s is not a number; the setting is unchanged";
inline constexpr const char kDashedValue[] =
    "Value '%s' of option %s reads like an option, but no option has that name; taken as the value";

inline constexpr const char kUrlDroppedOption[] = "Launch URL option %s is not a player option; dropped with its value";
inline constexpr const char kUrlDroppedValue[] = "Launch URL value of option %s names an option; dropped";
inline constexpr const char kUrlNulByte[] = "Launch URL holds an encoded zero byte; no options taken from it";
inline constexpr const char kUrlFolderTooLong[] = "Program folder is too long to change to";
inline constexpr const char kUrlFolderFailed[] = "Cannot change to the program folder %s: %s";

inline constexpr const char kJsonParseError[] = "Launcher JSON error in: %s (offset %d) - %s";
inline constexpr const char kJsonNotObject[] = "Launcher JSON error: Document is not an object";
inline constexpr const char kUnableToWrite[] = "Unable to write launch config file: %s";
inline constexpr const char kUnreadable[] = "Cannot read launch config file %s: %s";

}  // namespace tavik::config_texts
