/*
 * Turns an errno value into glibc's untranslated text through strerrordesc_np.
 */
#include <string.h>

#include "core/os/os_error.h"

namespace tavik::os {

const char* ErrorText(s32 code) { return strerrordesc_np(code); }

}  // namespace tavik::os
