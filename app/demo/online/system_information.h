#pragma once
// The machine's description at the top of every log: processor, OS,
// installed memory and the machine id.
namespace tavik {

// Logs "CPU: %s %s", "OS: %s", the installed-memory text and "Client: %s"
// on channel "Global".
void LogSystemInformation();

}  // namespace tavik
