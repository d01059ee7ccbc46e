#pragma once
// A new instance of the event at path in the FMOD stand-in, through the
// lookups a script uses; null (with a failure reported) when any fails.
#include <gtest/gtest.h>

#include "fmod/fmod_studio.hpp"

namespace tavik::test {

inline FMOD::Studio::EventInstance* NewEventInstance(FMOD::Studio::System* studio, const char* path) {
    FMOD_GUID id{};
    FMOD::Studio::EventDescription* d = nullptr;
    FMOD::Studio::EventInstance* e = nullptr;
    EXPECT_EQ(studio->lookupID(path, &id), FMOD_OK) << path;
    EXPECT_EQ(studio->getEventByID(&id, &d), FMOD_OK) << path;
    if (d) {
        EXPECT_EQ(d->createInstance(&e), FMOD_OK);
    }
    return e;
}

}  // namespace tavik::test
