// The generic A* search over small hand-made graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "tavik/core/search/astar.h"

namespace tavik {
namespace {

// A directed graph with explicit edge costs and a per-node heuristic.
struct AStarTestGraph {
    std::map<u32, std::vector<u32>> next;
    std::map<std::pair<u32, u32>, float> edge;
    std::map<u32, float> toGoal;
    u32 goal = 0;
    std::vector<std::pair<u32, u32>> costCalls;

    void Edge(u32 a, u32 b, float cost) {
        next[a].push_back(b);
        edge[{a, b}] = cost;
    }
    // The ids are copied into memory from the scope the caller hands in, so the view is valid only
    // as long as that allocation. An id without edges gets an empty list from next[id] and gives a
    // view of length 0.
    ArrayView<u32> Neighbours(u32 id, Scope& scope) {
        const std::vector<u32>& list = next[id];
        u32* out = scope.Alloc<u32>(u32(list.size()));
        for (u32 i = 0; i < list.size(); ++i) out[i] = list[i];
        return {out, u32(list.size())};
    }
    // Serves both as edge cost and as estimate to the goal. A pair that ends at the goal and has
    // no explicit edge is answered as an estimate, from toGoal or 0; where the edge exists, its
    // cost is the answer to either question. With goal 4 and an edge 3 -> 4 of cost 1, the
    // estimate for 3 is 1.
    float Cost(u32 a, u32 b) {
        costCalls.push_back({a, b});
        if (b == goal && !edge.count({a, b})) return toGoal.count(a) ? toGoal[a] : 0.0f;
        auto it = edge.find({a, b});
        return it != edge.end() ? it->second : 0.0f;
    }
    // The lambda keeps a pointer to this graph, so the graph must outlive the calls made through
    // it.
    auto N() {
        return [this](u32 id, Scope& s) { return Neighbours(id, s); };
    }
    auto C() {
        return [this](u32 a, u32 b) { return Cost(a, b); };
    }
};

std::vector<u32> AStarTestPath(const rde::vector<u32>& p) { return std::vector<u32>(p.begin(), p.end()); }

TEST(AStarSearchTest, StartAtGoalIsOneStepAndOneId) {
    AStarTestGraph g;
    g.goal = 7;
    AStarSearch<unsigned int> search;
    search.Begin(7, 7, g.C());
    // A step returns 2 while the search goes on, 1 at the goal and 0 when no route is left; here
    // the first step already reaches the goal.
    EXPECT_EQ(search.StepIncremental(g.N(), g.C()), 1);

    rde::vector<u32> path;
    ASSERT_TRUE(search.Search(7, 7, path, g.N(), g.C()));
    EXPECT_EQ(AStarTestPath(path), std::vector<u32>({7}));
}

TEST(AStarSearchTest, StartWithoutNeighboursHasNoRouteAndKeepsThePath) {
    AStarTestGraph g;
    g.goal = 2;
    AStarSearch<unsigned int> search;
    search.Begin(1, 2, g.C());
    // The first step expands 1 and finds nothing to add, yet still reports 2; that no node is left
    // shows only on the next step, as 0.
    EXPECT_EQ(search.StepIncremental(g.N(), g.C()), 2);
    EXPECT_EQ(search.StepIncremental(g.N(), g.C()), 0);

    rde::vector<u32> path;
    path.push_back(99);
    EXPECT_FALSE(search.Search(1, 2, path, g.N(), g.C()));
    EXPECT_EQ(AStarTestPath(path), std::vector<u32>({99}));
}

TEST(AStarSearchTest, PathRunsFromGoalBackToStartAlongTheCheapestRoute) {
    AStarTestGraph g;
    g.goal = 4;
    g.Edge(1, 2, 1.0f);
    g.Edge(1, 3, 5.0f);
    g.Edge(2, 4, 10.0f);
    g.Edge(3, 4, 1.0f);
    AStarSearch<unsigned int> search;
    rde::vector<u32> path;
    // The route over 2 costs 1 + 10 = 11 and the one over 3 costs 5 + 1 = 6, so the dearer first
    // edge wins.
    ASSERT_TRUE(search.Search(1, 4, path, g.N(), g.C()));
    EXPECT_EQ(AStarTestPath(path), std::vector<u32>({4, 3, 1}));
}

TEST(AStarSearchTest, ACheaperLaterParentReplacesAnEquallyCheapOneDoesNot) {
    struct Case {
        const char* name;
        float viaB;  // cost of B -> D after A -> D cost 4
        u32 parentOfD;
    };
    // A -> D costs 4; A -> B costs 1 and B is expanded before D.
    const Case cases[] = {{"cheaper", 1.0f, 2}, {"equal", 3.0f, 1}, {"dearer", 3.5f, 1}};
    // Through B the totals are 1 + 1 = 2, 1 + 3 = 4 and 1 + 3.5 = 4.5 against the 4 of the direct
    // edge, so only the first case makes B the parent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AStarTestGraph g;
        // Nothing leads to 9, so the estimates are 0 and the expansion order follows the path cost
        // alone.
        g.goal = 9;
        g.Edge(1, 4, 4.0f);
        g.Edge(1, 2, 1.0f);
        g.Edge(2, 4, c.viaB);
        AStarSearch<unsigned int> search;
        search.Begin(1, 9, g.C());
        ASSERT_EQ(search.StepIncremental(g.N(), g.C()), 2);  // expands 1
        ASSERT_EQ(search.StepIncremental(g.N(), g.C()), 2);  // expands 2 (f 1 < 4)
        const auto& nodes = search.AllNodes();
        u32 d = ~0u;
        for (u32 i = 0; i < nodes.size(); ++i)
            if (nodes[i].id == 4) d = i;
        ASSERT_NE(d, ~0u);
        // parent is an index into AllNodes, not an id, hence the second lookup.
        EXPECT_EQ(nodes[nodes[d].parent].id, c.parentOfD);
    }
}

TEST(AStarSearchTest, AClosedIdIsNeverReopened) {
    // 3 is expanded before 2 (f 1 < 7); 2 -> 3 then offers 3 a cheaper
    // route, which must not reopen it nor change its parent.
    AStarTestGraph g;
    g.goal = 5;
    g.Edge(1, 3, 1.0f);
    g.Edge(1, 2, 2.0f);
    // Offers 3 a cost of 2 - 5 = -3, below the 1 it was closed with.
    g.Edge(2, 3, -5.0f);
    // Keeps 4 at 11 + 1 = 12, so 2 with its 7 is expanded before the goal is reached and the offer
    // to 3 is really made.
    g.Edge(3, 4, 10.0f);
    g.Edge(4, 5, 1.0f);
    g.toGoal[2] = 5.0f;
    AStarSearch<unsigned int> search;
    rde::vector<u32> path;
    ASSERT_TRUE(search.Search(1, 5, path, g.N(), g.C()));
    EXPECT_EQ(AStarTestPath(path), std::vector<u32>({5, 4, 3, 1}));
    int closedThree = 0;
    for (u32 id : search.ClosedIds()) closedThree += id == 3;
    EXPECT_EQ(closedThree, 1);
    for (const auto& n : search.AllNodes()) {
        if (n.id == 3) {
            EXPECT_EQ(n.g, 1.0f);
        }
    }
}

TEST(AStarSearchTest, IncrementalSteppingGivesTheSamePathAsSearch) {
    // The routes to 6 cost 4 (over 2, 4), 5 (over 3, 4) and 6 (over 3, 5), so no tie can make the
    // two runs differ.
    AStarTestGraph g;
    g.goal = 6;
    g.Edge(1, 2, 2.0f);
    g.Edge(1, 3, 1.0f);
    g.Edge(2, 4, 1.0f);
    g.Edge(3, 4, 3.0f);
    g.Edge(3, 5, 1.0f);
    g.Edge(4, 6, 1.0f);
    g.Edge(5, 6, 4.0f);
    AStarSearch<unsigned int> whole;
    rde::vector<u32> expected;
    ASSERT_TRUE(whole.Search(1, 6, expected, g.N(), g.C()));

    AStarSearch<unsigned int> stepped;
    stepped.Begin(1, 6, g.C());
    // r starts as 2 so that the loop takes a first step; the limit of 100 turns a search that does
    // not end into a failed check instead of a hang.
    int r = 2, steps = 0;
    while (r == 2 && steps++ < 100) r = stepped.StepIncremental(g.N(), g.C());
    ASSERT_EQ(r, 1);
    rde::vector<u32> path;
    ASSERT_TRUE(stepped.GetPath(path));
    EXPECT_EQ(AStarTestPath(path), AStarTestPath(expected));
    EXPECT_EQ(AStarTestPath(path), std::vector<u32>({6, 4, 2, 1}));
}

TEST(AStarSearchTest, ANaNCostIsNoRouteAlongThatEdge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        bool detour;
        std::vector<u32> path;  // empty: no route
    };
    const Case cases[] = {{"only edge", false, {}}, {"with a detour", true, {3, 2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AStarTestGraph g;
        g.goal = 3;
        g.Edge(1, 3, nan);
        // NaN compares false with every number, so as a sort key it gives no consistent order; the
        // one usable node must still be found among these.
        for (u32 i = 10; i < 20; ++i) g.Edge(1, i, nan);  // enough open nodes for the sort to matter
        if (c.detour) {
            g.Edge(1, 2, 1.0f);
            g.Edge(2, 3, 1.0f);
        }
        AStarSearch<unsigned int> search;
        rde::vector<u32> path;
        EXPECT_EQ(search.Search(1, 3, path, g.N(), g.C()), !c.path.empty());
        EXPECT_EQ(AStarTestPath(path), c.path);
    }
}

TEST(AStarSearchTest, RepeatedSearchesStartAfresh) {
    AStarTestGraph g;
    g.goal = 3;
    g.Edge(1, 2, 1.0f);
    g.Edge(2, 3, 1.0f);
    AStarSearch<unsigned int> search;
    // Ids closed in the first round must not count as closed in the second, or the route would be
    // blocked.
    for (int i = 0; i < 2; ++i) {
        rde::vector<u32> path;
        ASSERT_TRUE(search.Search(1, 3, path, g.N(), g.C()));
        EXPECT_EQ(AStarTestPath(path), std::vector<u32>({3, 2, 1}));
    }
}

}  // namespace
}  // namespace tavik
