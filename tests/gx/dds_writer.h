#pragma once
// DDS files for tests, from the content tool's writer.
#include "contentpack/texture_writer.h"

namespace tavik::test {

using content::DdsDataBytes;
using content::DdsImage;
using content::DdsMipBytes;
using content::WriteDds;

}  // namespace tavik::test
