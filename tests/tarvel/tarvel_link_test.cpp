// Link mode's connection: the boot pipe's requests and their reply rules,
// the check that the pipe servers are the platform client, and the root
// directory, against a fake platform client.
#include <sys/stat.h>

#include <chrono>

#include "tarvel-api/tarvel_texts.h"
#include "tarvel/link_fake_client.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// The exact bytes of a boot request as a string, to compare with what the fake server received.
std::string BootRequestText(BootCommand command) {
    const BootRequest request = MakeBootRequest(command);
    return std::string(reinterpret_cast<const char*>(request.bytes), sizeof request.bytes);
}

using TarvelLink = LinkFixture;

TEST_F(TarvelLink, StartsWithTheBootProcessesRepliesAndAVerifiedUiPipe) {
    Watchdog watchdog;
    TarvelApiLink& started = Started();
    EXPECT_TRUE(started.IsReady());
    EXPECT_EQ(started.State(), 3);
    EXPECT_EQ(started.BootProcessPath(), rde::string(m_bootPath.c_str()));
    // The test process itself serves the UI pipe, so its own executable is the path that passes
    // the check.
    EXPECT_EQ(started.UiProcessPath(), rde::string(OwnExecutable().c_str()));
    // The signature is 32 raw bytes and may contain zeros, so its length is given explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(started.BootSignature()), 32), boot[2]);
    // The four requests in their fixed order: version, boot path, signature, UI path. Each is
    // "MERV" followed by the command number in four bytes.
    EXPECT_EQ(bootServer->Received(),
              (std::vector<std::string>{"MERV" + Le32(0), "MERV" + Le32(1), "MERV" + Le32(2), "MERV" + Le32(3)}));
    EXPECT_EQ(BootRequestText(BootCommand::GetUiProcessPath), "MERV" + Le32(3));
    EXPECT_TRUE(Logged().empty());
}

// One way to start link mode: a change to the fixture, the flags for the link, and the text
// expected in the log.
struct BootCase {
    const char* name;
    std::function<void(LinkFixture&)> change;
    u32 flags;
    const char* logged;  // null: Initialize succeeds
};

class TarvelLinkBoot : public LinkFixture, public ::testing::WithParamInterface<BootCase> {};

TEST_P(TarvelLinkBoot, RefusesWhatIsNotThePlatformClient) {
    Watchdog watchdog;
    // The change has to run first, because it may clear serveBoot or serveUi, which the next lines
    // read.
    GetParam().change(*this);
    if (serveBoot) ServeBoot();
    if (serveUi) ServeUi();
    TarvelApiLink& fresh = NewLink(GetParam().flags);
    const bool started = fresh.Initialize();
    if (!GetParam().logged) {
        EXPECT_TRUE(started);
        EXPECT_TRUE(Logged().empty());
        return;
    }
    EXPECT_FALSE(started);
    // Exactly one line is logged, so a start ends at its first failed check and reports nothing
    // further.
    EXPECT_EQ(Logged(), (std::vector<std::string>{std::string("0 ") + GetParam().logged}));
}

// Replies are keyed by command: 0 version, 1 boot path, 2 signature, 3 UI path. The expected text
// shows which check stopped the start. With flags 1 or 2 a wrong UI path is accepted, but a UI
// pipe that is absent still fails.
const BootCase kBootCases[] = {
    {"VersionOfThreeBytes", [](LinkFixture& f) { f.boot[0] = "\3\0\0"; }, 0, kLinkProtocolVersionFailedText},
    {"VersionNeverAnswered", [](LinkFixture& f) { f.boot.erase(0); }, 0, kLinkProtocolVersionFailedText},
    {"NoPlatformClient", [](LinkFixture& f) { f.serveBoot = false; }, 0, kLinkProtocolVersionFailedText},
    {"BootPathWithoutNul", [](LinkFixture& f) { f.boot[1] = f.m_bootPath; }, 0, kLinkBootPathFailedText},
    {"SignatureOf31Bytes", [](LinkFixture& f) { f.boot[2].pop_back(); }, 0, kLinkBootSigFailedText},
    {"SignatureOf33Bytes", [](LinkFixture& f) { f.boot[2] += "x"; }, 0, kLinkBootSigFailedText},
    {"UiPathWithoutNul", [](LinkFixture& f) { f.boot[3] = OwnExecutable(); }, 0, kLinkUiPathFailedText},
    {"BootPathMissing", [](LinkFixture& f) { f.boot[1] = Msg(f.m_folder + "/gone"); }, 0, kLinkBootOpenFailedText},
    {"BootPathIsAFifo",
     [](LinkFixture& f) {
         // The path exists but is no regular file. Opening a FIFO for reading can block until a
         // writer comes, so the start must refuse it and not hang.
         mkfifo((f.m_folder + "/fifo").c_str(), 0600);
         f.boot[1] = Msg(f.m_folder + "/fifo");
     },
     0, kLinkBootOpenFailedText},
    {"ExecutableOneByteOff",
     [](LinkFixture& f) {
         // Flips one bit and leaves the length as it was, so only the hash can tell the file from
         // the signed one.
         f.m_bootBytes[2999] ^= 1;
         WriteFile(f.m_bootPath.c_str(), f.m_bootBytes);
     },
     0, kLinkBootHashText},
    {"EmptyExecutable",
     [](LinkFixture& f) {
         // The digest is replaced along with the file. An empty executable is accepted as long as
         // its signature matches.
         WriteFile(f.m_bootPath.c_str(), "");
         f.boot[2] = Digest("");
     },
     0, nullptr},
    {"TextAfterTheFirstNulIsNotThePath", [](LinkFixture& f) { f.boot[1] = Msg(f.m_bootPath + std::string(1, '\0') + "x"); },
     0, nullptr},
    {"NoUiPipe", [](LinkFixture& f) { f.serveUi = false; }, 0, kLinkGuiNameFailedText},
    {"NoUiPipeEvenWithFlags", [](LinkFixture& f) { f.serveUi = false; }, 1, kLinkGuiNameFailedText},
    {"UiPathDiffersInCase",
     [](LinkFixture& f) {
         std::string path = OwnExecutable();
         // Only the case of the letters differs, which shows that the paths are compared exactly.
         for (char& c : path) c = char(toupper(c));
         f.boot[3] = Msg(path);
     },
     0, kLinkGuiNameWrongText},
    {"UiPathOneLonger", [](LinkFixture& f) { f.boot[3] = Msg(OwnExecutable() + "x"); }, 0, kLinkGuiNameWrongText},
    {"WrongUiPathWithFlags", [](LinkFixture& f) { f.boot[3] = Msg("/elsewhere"); }, 2, nullptr},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TarvelLinkBoot, ::testing::ValuesIn(kBootCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarvelLink, AnUnansweredRequestIsWrittenAgainInEachAttempt) {
    Watchdog watchdog;
    boot.erase(0);
    ServeBoot();
    EXPECT_FALSE(NewLink().Initialize());
    // The version request comes first and is never answered, so every "MERV" counted is another
    // attempt at that same request.
    EXPECT_EQ(bootServer->Count("MERV"), int(ShortTimings().attempts));
}

// A platform client that never answers holds a request no longer than its
// budget, whatever its tries would add up to (over a minute with the real
// timings).
TEST_F(TarvelLink, AnUnansweredRequestEndsWithinItsBudget) {
    Watchdog watchdog;
    boot.erase(0);
    ServeBoot();
    TarvelApiLink& fresh = NewLink();
    // The default timings with only the budget shortened, so the budget has to end the wait before
    // the tries run out.
    LinkTimings timings;
    timings.requestBudgetMs = 300;
    const std::string request = "MERV" + Le32(0);
    ArrayView<const u8> reply;
    const auto start = std::chrono::steady_clock::now();
    // Called directly and not through Initialize, so that these timings apply and the time covers
    // one request.
    EXPECT_FALSE(SendMessageSync(fresh.BootPipe(), request.data(), u32(request.size()), &reply, timings));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call uses its whole budget. The upper one leaves slack for a
    // busy machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
    EXPECT_GE(bootServer->Count("MERV"), 1);
}

TEST_F(TarvelLink, AMessageWaitingBeforeTheRequestIsNotItsReply) {
    Watchdog watchdog;
    ServeBoot();
    ServeUi();
    TarvelApiLink& fresh = NewLink();
    // The early message has to be pushed after the pipe has opened and before Initialize writes
    // its first request.
    ASSERT_TRUE(WaitFor([&] { return fresh.BootPipe().m_pipe.IsOpen(); }));
    // A well-formed version reply. Were it taken as the answer, the state below would be 9 and not
    // 3.
    ASSERT_TRUE(bootServer->Push(Le32(9)));
    ASSERT_TRUE(fresh.Initialize());
    EXPECT_EQ(fresh.State(), 3);
}

// The UI pipe served by another program: the boot process must name it.
TEST_F(TarvelLink, TheUiPipeMustBeServedByTheExecutableTheBootProcessNames) {
    Watchdog watchdog;
    struct Case {
        std::string uiPath;
        u32 flags;
        bool starts;
    };
    // The child program serves the UI pipe each time. It passes when the boot process names it,
    // fails when the test's own executable is named, and passes again with flag 1 despite the
    // wrong name.
    const Case cases[] = {{TAVIK_LINK_UI_CHILD, 0, true}, {OwnExecutable(), 0, false}, {OwnExecutable(), 1, true}};
    ServeBoot();
    char socket[os::kPipePathMax];
    // The socket file shows when the child has begun to serve and when it has gone.
    ASSERT_TRUE(os::PipeSocketPath((std::string(os::kPipePrefix) + kUiPipeName).c_str(), socket, sizeof socket));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiPath + " flags " + std::to_string(c.flags));
        Logged().clear();
        // The boot server keeps running through all cases, so the new path takes effect with the
        // next link's request.
        boot[3] = Msg(c.uiPath);
        const char* argv[] = {TAVIK_LINK_UI_CHILD, nullptr};
        ASSERT_TRUE(os::StartProcess(TAVIK_LINK_UI_CHILD, argv));
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }));
        TarvelApiLink& fresh = NewLink(c.flags);
        EXPECT_EQ(fresh.Initialize(), c.starts);
        if (!c.starts) {
            EXPECT_EQ(Logged(), (std::vector<std::string>{std::string("0 ") + kLinkGuiNameWrongText}));
        }
        link.reset();  // its client leaves and the child ends
        // The old socket must be gone first, or the next round would take it for the new child's.
        ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(socket); }));
    }
}

// The first call only computes the folder; every later one also asks both
// processes to quit. Without a separator there is no folder, and nothing is sent.
TEST_F(TarvelLink, TheRootDirectoryIsTheBootPathsFolderAndLaterCallsSendQuit) {
    Watchdog watchdog;
    // Relative boot paths name files in the temporary folder.
    struct InFolder {
        char previous[4096] = {};
        explicit InFolder(const char* folder) {
            EXPECT_TRUE(os::GetCurrentFolder(previous, sizeof previous));
            EXPECT_TRUE(os::SetCurrentFolder(folder, nullptr));
        }
        ~InFolder() { os::SetCurrentFolder(previous, nullptr); }
    } inFolder(m_folder.c_str());
    struct Case {
        std::string bootPath;
        std::string root;  // empty: none
    };
    // The root is cut at the last separator of either kind: "bin/x\y" gives "bin/x". Here a
    // backslash is an ordinary character in a file name, so such files can be created.
    const Case cases[] = {
        {m_bootPath, m_folder + "/bin"}, {"boot", ""}, {"A\\B\\boot.exe", "A\\B"}, {"bin/x\\y", "bin/x"}};
    ServeBoot();
    ServeUi();
    const std::string quit(kQuitMessage, kQuitMessageBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bootPath);
        // Every case writes the same bytes, so the one signature fits each path.
        WriteFile(c.bootPath.c_str(), m_bootBytes);
        boot[1] = Msg(c.bootPath);
        TarvelApiLink& fresh = NewLink();
        ASSERT_TRUE(fresh.Initialize()) << (Logged().empty() ? "" : Logged().back());
        // The servers outlive the links, so quits are counted from here and not from zero.
        const int bootQuits = bootServer->Count(quit);
        const int uiQuits = uiServer->Count(quit);
        const std::string& root = c.root;
        for (int call = 0; call < 3; ++call) {
            const char* got = fresh.GetRootDirectory();
            EXPECT_EQ(got ? std::string(got) : "", root);
            // The total after each call is 0, then 1, then 2, because the first call sends
            // nothing. Without a folder it stays 0.
            const int sent = root.empty() ? 0 : call;
            EXPECT_TRUE(WaitFor([&] { return bootServer->Count(quit) - bootQuits == sent; }));
            EXPECT_TRUE(WaitFor([&] { return uiServer->Count(quit) - uiQuits == sent; }));
        }
        link.reset();
    }
}

}  // namespace
}  // namespace tavik::test
