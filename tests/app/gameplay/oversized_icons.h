#pragma once
// A billboard icon set too large for one 1 MiB state snapshot.
#include "gameplay/billboard_quads.h"

namespace tavik::test {

// 24000 live icons of 448 bits each: about 1.3 MiB.
inline void SpawnOversizedIconSet(BillboardQuads& quads) {
    for (char t = 'a'; t < 'a' + 12; ++t) {
        const char name[] = {t, '.', 'p', 'n', 'g', 0};
        quads.RegisterIconType(name, 2000);
        for (u32 i = 0; i < 2000; ++i) quads.Spawn({float(i), 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, {1, 1, 1}, name);
    }
}

}  // namespace tavik::test
