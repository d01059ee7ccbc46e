// The folder edge reader over a small tree of its own, and the check against
// the list of edges that stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "folderedges/folder_edges.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

namespace fs = std::filesystem;
using namespace folderedges;

// Creates missing parent folders, then writes the file. A failed ASSERT returns from Put alone:
// the test is marked as failed, but its body goes on.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(WriteFile(path.c_str(), text)) << path;
}

// Gives each test a small source tree of its own, in a folder named after the test. The tests add
// files to it and compare the edges read from it, so a change to the base tree shifts the
// expectations of most of them.
class FolderEdges : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(UserFolder()) / "folderedges" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left from an earlier run would add edges of their own.
        fs::remove_all(root);
        // vehicle reaches presentation from two files, gameplay the flow and
        // presentation through an angle-bracket include, render and hud come
        // down (the frame record counts as simulation), and the rest reach
        // nothing that counts.
        Put(root / "vehicle/model.cpp", "#include \"render/trail.h\"\n#include \"vehicle/model.h\"\n");
        // Two forms in one file: spaces between # and include must be accepted, and
        // tavik/core/log.h, which is not in this tree, must give no edge. This is the second file
        // behind vehicle -> render.
        Put(root / "vehicle/deep/wheel.h", "#  include \"render/trail.h\"\n#include \"tavik/core/log.h\"\n");
        // Not a source file, so no vehicle -> hud edge may come from it.
        Put(root / "vehicle/notes.txt", "#include \"hud/ignored.h\"\n");
        // The include in the comment must not count, so gameplay has no edge to hud here. The
        // other two give gameplay -> scene/stepping and gameplay -> render.
        Put(root / "gameplay/tick.cpp",
            "// #include \"hud/hud.h\"\n#include \"scene/gameframedata.h\"\n#include <render/system.h>\n");
        Put(root / "gameplay/race.cpp", "#include \"loop/systems.h\"\n");
        // gameplay/race.h is never written, yet hud -> gameplay is expected: the target file need
        // not exist for the edge to count.
        Put(root / "hud/hud.cpp", "#include \"scene/gameframedata.h\"\n#include \"gameplay/race.h\"\n");
        Put(root / "render/trail.h", "#include \"vehicle/model.h\"\n");
        // misc is not held to the layer rules: its edge to render is listed, but neither runs back
        // up nor counts as simulation to presentation.
        Put(root / "misc/any.cpp", "#include \"render/trail.h\"\n");
        Put(root / "scene/gameframedata.h", "#pragma once\n");
        Put(root / "loop/systems.h", "#pragma once\n");
        // A file directly in the root belongs to no folder, so it yields no edge.
        Put(root / "main.cpp", "#include \"render/trail.h\"\n");
    }

    // Reads the tree with no further include roots. It returns a value, so it can only use EXPECT,
    // not ASSERT; a failed read shows up as a failure plus whatever edges came back.
    std::vector<FolderEdge> Read() {
        std::vector<FolderEdge> edges;
        EXPECT_TRUE(ReadFolderEdges(root, edges));
        return edges;
    }

    fs::path root;
};

TEST_F(FolderEdges, ReadsEachFolderPairOnceWithItsFilesAndLayer) {
    struct Expected {
        const char* from;
        const char* to;
        int files;
        bool backUp;
        bool simulationToPresentation;
    };
    // Compared by index, so the rows must stand in the reader's order: by source folder, then by
    // target. The 2 for vehicle -> render counts files, model.cpp and deep/wheel.h.
    const Expected expected[] = {
        {"gameplay", "loop", 1, true, false},      {"gameplay", "render", 1, true, true},
        {"gameplay", "scene/stepping", 1, false, false},
        {"hud", "gameplay", 1, false, false},      {"hud", "scene/stepping", 1, false, false},
        {"misc", "render", 1, false, false},       {"render", "vehicle", 1, false, false},
        {"vehicle", "render", 2, true, true},
    };
    const std::vector<FolderEdge> edges = Read();
    // Must be an ASSERT, since the loop indexes the expected table by the number of edges read.
    ASSERT_EQ(edges.size(), std::size(expected));
    for (size_t i = 0; i < edges.size(); ++i) {
        SCOPED_TRACE(EdgeKey(expected[i].from, expected[i].to));
        EXPECT_EQ(edges[i].from, expected[i].from);
        EXPECT_EQ(edges[i].to, expected[i].to);
        EXPECT_EQ(edges[i].files, expected[i].files);
        EXPECT_EQ(RunsBackUp(edges[i]), expected[i].backUp);
        EXPECT_EQ(SimulationToPresentation(edges[i]), expected[i].simulationToPresentation);
    }
    // The last edge is vehicle -> render. Two files cause it but one chain is kept, the one from
    // deep/wheel.h.
    EXPECT_EQ(ChainText(edges.back().chain), "vehicle/deep/wheel.h -> render/trail.h");
}

TEST_F(FolderEdges, EveryIncludeFormThatReachesPresentationIsAnEdge) {
    // Headers a probe in track, which reaches nothing else, may pull in; the
    // HUD header's own include of render is presentation's business.
    Put(root / "hud/hud.h", "#include \"render/trail.h\"\n");
    Put(root / "gameplay/far.h", "#include \"near.h\"\n");
    Put(root / "gameplay/near.h", "#include \"../hud/hud.h\"\n");
    Put(root / "loop/feed.h", "#include <hud/hud.h>\n");
    // Starts with the name of the root folder itself, so it resolves only from the folder above,
    // which is passed as an extra include root further down.
    const std::string above = root.filename().string() + "/hud/hud.h";
    struct Case {
        const char* form;
        std::string probe;
        const char* chain;
        int files = 1;
        bool besideHeader = false;  // track/near.h, itself a track file that reaches the HUD
    };
    // Each chain ends at the first presentation header. In the case with two chains, the way
    // through gameplay/far.h takes three includes and the one through loop/feed.h takes two, so
    // the latter is expected. In the last case both probe.cpp and near.h reach the HUD, hence 2
    // files, and the chain starts at near.h because it is one include closer.
    const Case cases[] = {
        {"quoted from the root", "#include \"hud/hud.h\"\n", "track/probe.cpp -> hud/hud.h"},
        {"quoted from the parent", "#include \"../hud/hud.h\"\n", "track/probe.cpp -> hud/hud.h"},
        {"spaced, through dots", "# include \"../track/../hud/hud.h\"\n", "track/probe.cpp -> hud/hud.h"},
        {"angle brackets", "#include <hud/hud.h>\n", "track/probe.cpp -> hud/hud.h"},
        {"from the include root above", "#include \"" + above + "\"\n", "track/probe.cpp -> hud/hud.h"},
        {"three headers deep in another simulation folder", "#include \"gameplay/far.h\"\n",
         "track/probe.cpp -> gameplay/far.h -> gameplay/near.h -> hud/hud.h"},
        {"a flow header", "#include \"loop/feed.h\"\n", "track/probe.cpp -> loop/feed.h -> hud/hud.h"},
        {"the shortest of two chains", "#include \"gameplay/far.h\"\n#include \"loop/feed.h\"\n",
         "track/probe.cpp -> loop/feed.h -> hud/hud.h"},
        {"a header beside", "#include \"near.h\"\n", "track/near.h -> hud/hud.h", 2, true},
    };
    // Lists the upward edges that the base tree and the headers above bring along, gameplay -> hud
    // among them through near.h, so that track -> hud is the only new one left to report.
    const std::map<std::string, std::string> known{{"vehicle -> render", "trails"},
                                                   {"gameplay -> render", "systems"},
                                                   {"gameplay -> hud", "state"},
                                                   {"gameplay -> loop", "systems"},
                                                   {"track -> loop", "feed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Put(root / "track/probe.cpp", c.probe);
        if (c.besideHeader) Put(root / "track/near.h", "#include \"hud/hud.h\"\n");
        std::vector<FolderEdge> edges;
        ASSERT_TRUE(ReadFolderEdges(root, edges, {root.parent_path()}));
        // near.h reaches the HUD by itself and would raise the file count of any case that found
        // it there. When it was not written, remove just returns false, so this needs no
        // condition.
        fs::remove(root / "track/near.h");
        const auto edge = std::find_if(edges.begin(), edges.end(),
                                       [](const FolderEdge& e) { return EdgeKey(e.from, e.to) == "track -> hud"; });
        ASSERT_NE(edge, edges.end());
        EXPECT_EQ(edge->files, c.files);
        EXPECT_TRUE(SimulationToPresentation(*edge));
        EXPECT_EQ(ChainText(edge->chain), c.chain);
        // hud/hud.h includes render/trail.h, but that step belongs to hud; track must not be
        // charged with an edge to render.
        EXPECT_EQ(std::find_if(edges.begin(), edges.end(),
                               [](const FolderEdge& e) { return EdgeKey(e.from, e.to) == "track -> render"; }),
                  edges.end());
        std::vector<std::string> problems = CheckEdges(edges, known);
        // The flow header's case lists an edge the others lack.
        problems.erase(std::remove(problems.begin(), problems.end(), "listed edge track -> loop is gone: drop it from the list"),
                       problems.end());
        EXPECT_EQ(problems,
                  std::vector<std::string>{"new simulation-to-presentation edge track -> hud: " + std::string(c.chain)});
    }
}

TEST_F(FolderEdges, AFlowHeaderBesideTheRecordStillRunsBackUp) {
    // The scene folder is split: gameframedata.h counts as scene/stepping, while this header
    // counts as scene, in the flow layer. That makes the same kind of include from gameplay an
    // edge that runs back up.
    Put(root / "gameplay/menus.cpp", "#include \"scene/game_scene.h\"\n");
    const std::vector<FolderEdge> edges = Read();
    const auto edge = std::find_if(edges.begin(), edges.end(),
                                   [](const FolderEdge& e) { return e.from == "gameplay" && e.to == "scene"; });
    ASSERT_NE(edge, edges.end());
    EXPECT_EQ(edge->files, 1);
    EXPECT_EQ(edge->toLayer, Layer::Flow);
    EXPECT_TRUE(RunsBackUp(*edge));
    EXPECT_EQ(ChainText(edge->chain), "gameplay/menus.cpp -> scene/game_scene.h");
}

// What the layers forbid, each in a tree of its own beside the fixture's: the
// check fails on each and prints where it comes from.
TEST_F(FolderEdges, FailsEveryEdgeUpTheLayersThatIsNotListed) {
    // The three upward edges of the base tree. Left out, each would be reported in every case and
    // hide what the case is about.
    const std::map<std::string, std::string> known{
        {"vehicle -> render", "trails"}, {"gameplay -> render", "systems"}, {"gameplay -> loop", "systems"}};
    // One addition to the tree: the files are written before the read and removed after it, and
    // the problems are the complete expected list, in order.
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> problems;
    };
    // The first two cases differ only in the including file: game_scene_ticks.cpp counts as
    // scene/stepping and may not reach the HUD, while game_scene_markup.cpp counts as flow and
    // may. In the inline case the chain starts at walk.inl, not at walk.cpp, because the .inl is
    // itself a file of track and is closer. The last case expects a refusal rather than an edge,
    // and its 2 is the line of the include within hidden.cpp.
    const Case cases[] = {
        {"the scene's stepping reaching the HUD",
         {{"scene/game_scene_ticks.cpp", "#include \"hud/hud.h\"\n"}},
         {"new simulation-to-presentation edge scene/stepping -> hud: scene/game_scene_ticks.cpp -> hud/hud.h"}},
        {"the scene's flow reaching the HUD is its own business",
         {{"scene/game_scene_markup.cpp", "#include \"hud/hud.h\"\n"}},
         {}},
        {"a simulation folder including the flow",
         {{"track/lessons.cpp", "#include \"tutorial/module.h\"\n"}, {"tutorial/module.h", "#pragma once\n"}},
         {"new edge from simulation up to flow track -> tutorial: track/lessons.cpp -> tutorial/module.h"}},
        {"presentation including the flow",
         {{"hud/race.cpp", "#include \"scene/game_scene.h\"\n"}},
         {"new edge from presentation up to flow hud -> scene: hud/race.cpp -> scene/game_scene.h"}},
        {"an inline file",
         {{"track/walk.cpp", "#include \"track/walk.inl\"\n"}, {"track/walk.inl", "#include \"menu/quad.hpp\"\n"}},
         {"new simulation-to-presentation edge track -> menu: track/walk.inl -> menu/quad.hpp"}},
        {"a chain through a header under another include root",
         {{"track/kit.cpp", "#include \"engine/kit.h\"\n"}},
         {"new simulation-to-presentation edge track -> camera: track/kit.cpp -> @/engine/kit.h -> camera/view.h"}},
        {"an include through a macro the file names",
         {{"track/named.cpp", "#define TRACK_VIEW \"camera/view.h\"\n#include TRACK_VIEW\n"}},
         {"new simulation-to-presentation edge track -> camera: track/named.cpp -> camera/view.h"}},
        {"an include through a macro it cannot follow",
         {{"track/hidden.cpp", "#include <vector>\n#  include TRACK_HEADER(view)\n"}},
         {"track/hidden.cpp:2: #include TRACK_HEADER: an include written through a macro is not followed; write the "
          "name out"}},
    };
    // Lies beside the root, not inside it, so that it serves as an include root without being read
    // as a folder of the tree. SetUp clears only the root, so the test removes this one itself.
    const fs::path engine = root.parent_path() / (root.filename().string() + "-engine");
    // The header also includes itself, which the reader must survive without going round forever.
    Put(engine / "engine/kit.h", "#include \"camera/view.h\"\n#include \"engine/kit.h\"\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.files) Put(root / name, text);
        std::vector<FolderEdge> edges;
        std::vector<std::string> refused;
        // Includes that cannot be followed are collected in refused; the read itself still
        // succeeds.
        ASSERT_TRUE(ReadFolderEdges(root, edges, {engine}, &refused));
        std::vector<std::string> problems = CheckEdges(edges, known);
        // Refusals go in front of the edge problems, as the comparison depends on order.
        problems.insert(problems.begin(), refused.begin(), refused.end());
        // The engine path depends on where the user folder lies, so it is cut down to "@" to let
        // the table hold fixed text, as in "@/engine/kit.h".
        for (std::string& problem : problems) {
            const size_t at = problem.find(engine.generic_string());
            if (at != std::string::npos) problem.replace(at, engine.generic_string().size(), "@");
        }
        EXPECT_EQ(problems, c.problems);
        // Leaves the base tree as it was for the next case; an empty folder that stays behind has
        // no includes to read.
        for (const auto& [name, text] : c.files) fs::remove(root / name);
    }
    fs::remove_all(engine);
}

TEST_F(FolderEdges, RefusesAMissingFolder) {
    // Holds an edge beforehand, so the check below shows that a failed read also clears the
    // output.
    std::vector<FolderEdge> edges{{"a", "b", 1, Layer::Flow, {}}};
    EXPECT_FALSE(ReadFolderEdges(root / "absent", edges));
    EXPECT_TRUE(edges.empty());
}

TEST_F(FolderEdges, ChecksTheEdgesAgainstTheKnownList) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> known;
        std::vector<std::string> problems;
    };
    // The problems follow the order of the edges, so gameplay comes before vehicle. An entry can
    // be stale in two ways: track -> menu names an edge the tree does not have, while render ->
    // vehicle does exist but runs down and needs no entry.
    const Case cases[] = {
        {"listed", {{"vehicle -> render", "trails"}, {"gameplay -> render", "systems"}, {"gameplay -> loop", "systems"}}, {}},
        {"unlisted",
         {{"gameplay -> render", "systems"}},
         {"new edge from simulation up to flow gameplay -> loop: gameplay/race.cpp -> loop/systems.h",
          "new simulation-to-presentation edge vehicle -> render: vehicle/deep/wheel.h -> render/trail.h"}},
        {"gone",
         {{"vehicle -> render", "trails"}, {"gameplay -> render", "systems"}, {"gameplay -> loop", "systems"},
          {"track -> menu", "quads"}},
         {"listed edge track -> menu is gone: drop it from the list"}},
        {"not up",
         {{"vehicle -> render", "trails"}, {"gameplay -> render", "systems"}, {"gameplay -> loop", "systems"},
          {"render -> vehicle", "down"}},
         {"listed edge render -> vehicle runs to no higher layer: drop it from the list"}},
    };
    // One read serves all the cases, because they vary the known list and leave the tree alone.
    const std::vector<FolderEdge> edges = Read();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckEdges(edges, c.known), c.problems);
    }
}

TEST_F(FolderEdges, ReadsTheKnownListAndRefusesMalformedLines) {
    const fs::path list = root / "known.txt";
    // Covers what the format allows: a comment line, an empty line, and extra spaces around the
    // edge and the reason, which must be gone from the map.
    Put(list, "# why each stays\n\nvehicle -> render: the trails\n  track -> menu :  quads  \n");
    std::map<std::string, std::string> known;
    ASSERT_TRUE(ReadKnownEdges(list, known));
    EXPECT_EQ(known, (std::map<std::string, std::string>{{"vehicle -> render", "the trails"},
                                                         {"track -> menu", "quads"}}));
    // In order: no colon, a colon with no reason after it, no arrow, and a colon that comes before
    // the arrow.
    for (const char* bad : {"vehicle -> render\n", "vehicle -> render:\n", "vehicle render: why\n",
                            "a: b -> c\n"}) {
        SCOPED_TRACE(bad);
        Put(list, bad);
        EXPECT_FALSE(ReadKnownEdges(list, known));
    }
    EXPECT_FALSE(ReadKnownEdges(root / "absent.txt", known));
}

}  // namespace
}  // namespace tavik::test
