#pragma once
// What the platform client stand-in answers, and its record of what the game
// asked; shared by the stand-in library and the tests that drive it.
#include "tavik/platform/tarvel_api.h"

namespace tavik {

struct TarvelStandinControl {
    // --- Answers ---
    s32 clientFails = 0;        // Initialize_Steam yields null
    s32 readyAfterPolls = 0;    // Ready answers 1 from this call on (counted per client); -1 never
    s32 loggedInAfterPolls = 0; // IsLoggedIn answers loginResult from this call on; -1 never (0)
    s32 loginResult = 1;        // 1, or -1 for a failed login
    const char* user = "user-1";
    const char* persona = "Player One";
    // Each list answers its count, or itemsAnswer etc. when negative (-1 busy, -2 failed).
    s32 itemsAnswer = 0;
    const TarvelApiItem* items = nullptr;
    s32 numItems = 0;
    s32 definitionsAnswer = 0;
    const TarvelItemDefinition* definitions = nullptr;
    s32 numDefinitions = 0;
    s32 ramAnswer = 0;
    const TarvelApiTextPair* ram = nullptr;
    s32 numRam = 0;
    s32 setRamFails = 0;         // SetItemRam answers -1
    s32 boardResolvePolls = 0;   // polls after FindLeaderboard until a board's id is known; -1 never (failed)
    s32 boardRequestsFail = 0;   // completions arrive with null entries
    // The rows of every completion; with neither set, a board answers its
    // kept uploads (persona and user as the row's texts), maybe none.
    const TarvelLeaderboardEntry* entries = nullptr;
    s32 numEntries = 0;
    // Called at the start of Ready, IsLoggedIn and Poll (tests move their clock).
    void (*onPoll)() = nullptr;

    // --- Record ---
    s32 initializeCalls = 0;
    s32 shutdownCalls = 0;
    s32 liveClients = 0;
    u32 lastTicketLength = 0;
    u32 lastTicketSum = 0;  // a checksum of the ticket bytes
    s32 readyCalls = 0;
    s32 loggedInCalls = 0;
    s32 pollCalls = 0;
    s32 getAllItemsCalls = 0;
    s32 lastRefresh = -1;
    s32 listCalls = 0;  // definitions and RAM
    char lastKey[16] = {};
    s32 setRamCalls = 0;
    s32 setRamCount = 0;
    char setRamId[128] = {};    // of the first record
    char setRamText[2048] = {};
    // The RAM records SetItemRam stored, answered by GetAllItemRam while ram
    // is null; a record replaces the one of its id. Room for one item of
    // every sample part.
    static constexpr s32 kStoredRamRoom = 32;
    struct StoredRam {
        char id[64];
        char ram[1024];
    };
    StoredRam storedRam[kStoredRamRoom] = {};
    s32 numStoredRam = 0;
    s32 findCalls = 0;
    char lastFind[128] = {};
    s32 dataRequests = 0;
    s32 uploads = 0;
    s32 lastScore = 0;
    char lastTag[2][128] = {};
    s32 completionsQueued = 0;
};

using TarvelStandinControlFunction = TarvelStandinControl* (*)();

}  // namespace tavik
