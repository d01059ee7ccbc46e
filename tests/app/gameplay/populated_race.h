#pragma once
// The populated gameplay fixture outside a test run, for the replication
// fuzzer and the benchmark: set up and populated on construction.
#include "app/gameplay/gameplay_image_fixture.h"

namespace tavik::test {

class PopulatedRace final : public GameplayImageTest {
public:
    // vehicles populated beside the two the player table makes.
    explicit PopulatedRace(s32 vehicles = 2) : GameplayImageTest(u32(vehicles < 2 ? 4 : vehicles + 2)) {
        SetUp();
        Populate(vehicles);
    }
    ~PopulatedRace() override { TearDown(); }
    void TestBody() override {}

    void* Object() { return &Data(); }
    Scope& Scratch() { return m_scratch; }
    ComponentTables& Tables() { return *m_tables; }
    using GameplayImageTest::Data;
    using GameplayImageTest::Read;
    using GameplayImageTest::Write;
    using GameplayImageTest::Written;
};

}  // namespace tavik::test
