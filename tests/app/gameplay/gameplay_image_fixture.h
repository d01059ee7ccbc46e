/*
 * Wires player, race, vehicle, track-effect and billboard systems into one gameplay object and
 * turns that object into bit images and back. SetUp makes the player system first, because the
 * race takes it, and then stores the system pointers in the gameplay, through which the serializer
 * reaches them. Populate fills the rows and ends in Settle, which writes an image and reads it
 * back over the same object, so later images compare against values that survive a round trip.
 * Write covers the whole object, while SystemMembers, SystemOf and SystemImage work on one
 * custom-serialized member at a time. Both routes go through Written, which owns the buffer and
 * records the bit count and the error flag.
 */
#pragma once
// A populated gameplay for the whole-object and table stream tests: two
// vehicles with a row in every table, a player row each, one laid effect
// (its capsules and billboard), a track ability naming it, checkpoint
// results, a running race and the icon billboards.
#include <cstring>
#include <string>
#include <vector>

#include "app/gameplay/track_effect_fixture.h"
#include "config/game_scene_config.h"
#include "gameplay/gameplay_reflect.h"
#include "gameplay/player_system.h"
#include "support/replication_records.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::test {

class GameplayImageTest : public TrackEffectTest {
protected:
    // Room for 65536 words of 64 bits while writing; Written cuts the buffer down afterwards.
    static constexpr u32 kWords = 1u << 16;

    explicit GameplayImageTest(u32 capacity = 4) : TrackEffectTest(capacity) {}

    void SetUp() override {
        TrackEffectTest::SetUp();
        GameSceneConfig cfg;
        cfg.numClients = 1;
        cfg.clients[0].clientId = 100;
        // Two players on one client, which is why Populate touches player rows for the first two
        // vehicles and no further.
        cfg.clients[0].numPlayers = 2;
        cfg.clients[0].players[0] = {0, false};
        cfg.clients[0].players[1] = {1, false};
        cfg.raceRules.numRacers = 2;
        m_players = m_scope.New<PlayerSystem>(m_scope, Data(), cfg, m_client, *m_vehicles);
        m_vehicles->m_gameplay = &Data();
        m_race = m_scope.New<RaceState>(nullptr, m_vehicles, &m_tables->checkpoint, &m_tables->sectorUpgrade, m_players);
        CheckpointZone zones[4];
        // Zones 0 to 3 get matching sector numbers. Populate's crossings use sectors up to 3, so a
        // crossing with a higher sector would need more zones here.
        for (s32 i = 0; i < 4; ++i) zones[i].t_pos.sector = i;
        m_tables->checkpoint.SetCheckpointZones({zones, 4}, nullptr);
        Data().m_playerSystem = m_players;
        Data().m_trackAbilitySystem = m_abilities;
        Data().m_trackEffectSystem = m_effects;
        Data().m_areaOfEffectSystem = m_areas;
        Data().m_trackIconBillboards = m_billboards;
    }

    // Distinct values in every table; the vehicle rows and quantised
    // members settled on what a stream holds. Further vehicles repeat the
    // first two's values within the members' ranges (four checkpoint zones).
    void Populate(s32 vehicles = 2) {
        // Needs at least two vehicles, because the ability further down belongs to m_ids[1].
        Data().m_gameplay = m_race;
        Data().m_state = GameSceneState::Gameplay;
        m_race->m_raceStarted = true;
        m_race->m_raceStartTime = 12.25;
        m_race->m_owningTeam = 1;
        for (s32 c = 0; c < vehicles; ++c) {
            const GameVehicleId id = AddVehicle(c);
            m_ids.push_back(id);
            GameVehicle& v = Vehicle(id);
            v.m_teamId = c % 2;
            Energy(id).energystore = 0.5f * float(c % 2 + 1);
            Plasma(id).plasma = 1.0f + float(c % 2);
            Kers(id).minSkidApplied = 2.0f;
            Booster(id).isBoosting = c == 1;
            Fusion(id).isFusionOn = c == 0;
            CheckpointComponent& cp = Checkpoint(id);
            cp.lastKnownLap = c % 2 + 1;
            // Even vehicles cross three zones and odd ones four. The time encodes both indices:
            // vehicle 1 at zone 2 gets 10 * 2 + 1 = 21, so swapped rows or entries show up.
            for (s32 z = 0; z < 3 + c % 2; ++z) cp.checkpoints_crossed.push_back({{c, z, 0}, 10.0 * z + c, z});
            ComponentTables& t = *m_tables;
            // The links run both ways: the vehicle keeps the row's id and the row keeps the
            // vehicle's id. Each table below repeats this pattern, and a new table needs both
            // halves.
            v.m_wind = t.wind.Allocate();
            t.wind.Find(v.m_wind.Get())->vehicle = id;
            v.m_wrongWay = t.wrongWay.Allocate();
            t.wrongWay.Find(v.m_wrongWay.Get())->vehicle = id;
            t.wrongWay.Find(v.m_wrongWay.Get())->wrongWay = c == 1;
            v.m_upgrades = t.upgrades.Allocate();
            t.upgrades.Find(v.m_upgrades.Get())->links.vehicle = id;
            t.upgrades.Find(v.m_upgrades.Get())->installedUpgrades[0].upgradeLevel = c % 3 + 1;
            v.m_glider = t.glider.Allocate();
            t.glider.Find(v.m_glider.Get())->vehicle = id;
            v.m_sectorUpgrade = t.sectorUpgrade.Allocate();
            t.sectorUpgrade.Find(v.m_sectorUpgrade.Get())->vehicle = id;
            t.sectorUpgrade.Find(v.m_sectorUpgrade.Get())->teamId = c % 2;
            v.m_sectorCell = t.sectorCells.Allocate();
            t.sectorCells.Find(v.m_sectorCell.Get())->vehicle = id;
            v.m_sectorPad = t.sectorPad.Allocate();
            t.sectorPad.Find(v.m_sectorPad.Get())->vehicle = id;
            // The modulo keeps the index inside the pad array however many vehicles are asked for.
            t.sectorPad.Find(v.m_sectorPad.Get())->lastLapTouchedPad[c % SectorPadComponent::kPads] = 2;
            v.m_deathzone = t.deathzone.Allocate();
            t.deathzone.Find(v.m_deathzone.Get())->vehicle = id;
            if (c < 2) m_players->At(u32(c))->ready = c == 0;
        }
        m_tables->sectorUpgrade.m_bestSectorTimes[1].sectorTime = 31.5;
        // Laid after the loop, since the effect needs the first vehicle's id as its owner.
        const TrackEffectComponentId effect = Lay(Desc(TrackEffectShape::PadCentered), m_ids[0]);
        TrackAbilityComponent& ability = *m_abilities->Find(m_abilities->Allocate());
        ability.vehicle = m_ids[1];
        ability.desc = Desc(TrackEffectShape::PadCentered, TrackEffect::Boost);
        ability.numInstances = 1;
        // The one instance sits in slot 3, not slot 0, so a stream that copied only the first
        // numInstances slots would lose it.
        ability.instances[3] = effect;
        Settle();
    }

    // Reads the gameplay's own image back, so lossy members hold streamable values.
    void Settle() {
        const Image image = Write();
        BitStream<0> in = Read(image);
        DeserializeObjectFramed(in, &Data(), bind::TypeOf<GameplayData>());
        // A failed assertion returns from Settle alone; the caller goes on, with the failure
        // recorded.
        ASSERT_FALSE(in.error);
    }

    // Framed image of the whole gameplay, cut to what was written.
    Image Write() {
        return Written([&](BitStream<1>& out) { SerializeObjectFramed(out, &Data(), bind::TypeOf<GameplayData>()); });
    }
    template <class F>
    static Image Written(F&& write) {
        // The buffer starts zeroed, so bits past the end of the stream are equal in two images of
        // the same content.
        Image image;
        image.words.assign(kWords, 0);
        BitStream<1> out(image.words.data(), kWords);
        write(out);
        image.bits = out.BitPosition();
        image.error = out.error;
        // Rounds up to whole words and adds one zero word as a tail: 130 bits need 3 words, so 4
        // are kept.
        image.words.resize((image.bits + 63) / 64 + 1);
        return image;
    }
    // The stream is handed a pointer to the image's words, so the image has to stay alive and
    // unchanged while it is read.
    static BitStream<0> Read(const Image& image) {
        return BitStream<0>(image.words.data(), static_cast<u32>(image.words.size()));
    }

    // The gameplay's 19 system members in stream order.
    static std::vector<const bind::DataBinding*> SystemMembers() {
        std::vector<const bind::DataBinding*> out;
        // A member counts as a system when its format is custom. The collected pointers refer to
        // the type's own binding records, not to copies.
        for (const bind::DataBinding& d : bind::TypeOf<GameplayData>().members)
            if (d.format.IsCustom()) out.push_back(&d);
        return out;
    }
    void* SystemOf(const bind::DataBinding& d) {
        void* p;
        // The member at this offset is itself a pointer. Its bytes are copied out, so the result
        // is the system's address and not the address of the slot in the gameplay.
        memcpy(&p, reinterpret_cast<u8*>(&Data()) + d.offset, sizeof p);
        return p;
    }
    Image SystemImage(const bind::DataBinding& d) {
        // Calls the member's own serialize callback without the object framing that Write adds, so
        // the two kinds of image are not interchangeable.
        return Written([&](BitStream<1>& out) { d.format.extra.customCallbacks->fnSerialize(out, SystemOf(d)); });
    }

    GameClient* m_client = nullptr;
    PlayerSystem* m_players = nullptr;
    RaceState* m_race = nullptr;
    std::vector<GameVehicleId> m_ids;
    // The next three members depend on their order: the allocator takes the address of this 8 MiB
    // block and the scope takes the allocator. Members are destroyed in reverse, so the block goes
    // last.
    std::vector<u8> m_scratchBlock = std::vector<u8>(8u << 20);
    StackAlloc m_scratchAlloc{m_scratchBlock.data(), m_scratchBlock.size()};
    Scope m_scratch{m_scratchAlloc, "scratch"};
};

}  // namespace tavik::test
