// The records of the types that camera_config.h declares.
#include "camera/camera_config.h"

tqREGISTER_TYPE(tavik::CameraConfig);
