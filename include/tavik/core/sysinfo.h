#pragma once
// What the machine is: a stable identifier, the OS and memory texts, the wall
// clock, and the Base64 form the reports use for bytes.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class Scope;

// The OS machine identifier (its text and terminator), else GetBiosIdentity.
// The bytes live in scope.
bool GetMachineId(Scope& scope, u8** data, u32* length);
// The firmware vendor, version and date and the product name, joined without
// separators and cut at 512 bytes; false when none can be read.
bool GetBiosIdentity(Scope& scope, u8** data, u32* length);

// Standard Base64 with "=" padding.
rde::string Base64Encode(const void* bytes, u32 count);
// The bytes of standard, "="-padded Base64 text; -1 when the text is not of
// that form or its bytes do not fit capacity.
s32 Base64Decode(const char* text, u32 length, u8* out, u32 capacity);

// The distribution name, kernel release and word size, e.g.
// "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64), 64-bit"; out is
// left as it was when the system cannot be asked.
void GetOsVersionText(rde::string& out);
// "Installed RAM: %dMB".
void GetInstalledRamText(rde::string& out);

// Milliseconds since 1970-01-01 UTC.
s64 GetTimeMs();

}  // namespace tavik
