#pragma once
// Our stand-in for FMOD's core interface, the part the game calls.
//
// [x] System::getNumDrivers   one output driver, the silent one
// [x] System::setDriver       an index below the driver count
// [x] System::getDriver
// [ ] sounds, channels, DSP: not called yet.
#include "fmod_common.h"

namespace FMOD {

namespace Studio {
class System;
}

class System {
public:
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);

private:
    friend class Studio::System;
    System() = default;
    ~System() = default;
    int m_driver = 0;
};

}  // namespace FMOD
