#pragma once
// The part of AMD's ambient-occlusion kit our renderer speaks: its result
// codes. The technique itself is ours (render/aofx), expressed on
// the engine's command model instead of the kit's device calls.

namespace AMD {

enum AOFX_RETURN_CODE : int {
    AOFX_RETURN_CODE_SUCCESS = 0,
    AOFX_RETURN_CODE_FAIL = 1,
    AOFX_RETURN_CODE_INVALID_DEVICE = 2,
    AOFX_RETURN_CODE_INVALID_DEVICE_CONTEXT = 3,
    AOFX_RETURN_CODE_INVALID_ARGUMENT = 4,
    AOFX_RETURN_CODE_INVALID_POINTER = 5,
};

}  // namespace AMD
