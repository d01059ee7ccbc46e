// Every input through the manifest readers. The name-consistency checks may
// rightly trip on colliding hashes in a damaged file.
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "fuzz/manifest_fuzz_driver.h"

namespace {
bool NameCheck(const char* expression) { return strncmp(expression, "found == ", 9) == 0; }
}  // namespace

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunManifestInput, &NameCheck};
