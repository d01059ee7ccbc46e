#pragma once
// A* over nodes named by ids. The caller gives a neighbour provider,
// (id, Scope&) -> ArrayView<Id> allocated in that scope, and a cost function,
// (from, to) -> float, which is also the heuristic from a node to the goal.
// Membership tests are linear scans and the open list is re-sorted after each
// expansion: meant for small graphs such as a lesson's lanes.
#include <algorithm>
#include <limits>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

template <class Id>
class AStarSearch {
public:
    static constexpr u32 kNoParent = ~0u;

    struct Node {
        float g;
        float f;
        u32 parent;  // index in m_allNodes
        Id id;
    };

    enum StepResult : int { NoRoute = 0, ReachedGoal = 1, Expanded = 2 };

    AStarSearch()
        : m_allNodes(rde::allocator("DEFAULT")),
          m_openNodeIndices(rde::allocator("DEFAULT")),
          m_openIds(rde::allocator("DEFAULT")),
          m_closedIds(rde::allocator("DEFAULT")) {}

    // True when the goal was reached; path then gets the ids from the goal
    // back to the start. Left unchanged otherwise.
    template <class Neighbours, class Cost>
    bool Search(Id start, Id goal, rde::vector<Id>& path, Neighbours&& neighbours, Cost&& cost) {
        Begin(start, goal, cost);
        int r;
        while ((r = StepIncremental(neighbours, cost)) == Expanded) {
        }
        if (r == NoRoute) return false;
        return GetPath(path);
    }

    // Clears the search and opens the start node; StepIncremental goes on from here.
    template <class Cost>
    void Begin(Id start, Id goal, Cost&& cost) {
        m_allNodes.clear();
        m_openNodeIndices.clear();
        m_openIds.clear();
        m_closedIds.clear();
        m_goal = goal;
        m_allNodes.push_back(Node{0.0f, SafeCost(cost, start, goal), kNoParent, start});
        m_openNodeIndices.push_back(0);
        m_openIds.push_back(start);
    }

    // One expansion: NoRoute when nothing is left open, ReachedGoal when the
    // best open node is the goal (it stays open), Expanded otherwise.
    template <class Neighbours, class Cost>
    int StepIncremental(Neighbours&& neighbours, Cost&& cost) {
        tqAssertMsg(m_openNodeIndices.size() == m_openIds.size(), "m_openNodeIndices.size() == m_openIds.size()");
        if (m_openNodeIndices.empty() || m_openNodeIndices.size() != m_openIds.size()) return NoRoute;
        const u32 n = u32(m_openNodeIndices.size());
        const u32 currentIdx = m_openNodeIndices[n - 1];
        if (n >= 2)
            tqAssertMsg(m_allNodes[currentIdx].f <= m_allNodes[m_openNodeIndices[n - 2]].f,
                        "m_allNodes[m_openNodeIndices[m_openNodeIndices.size()-1]].f <= "
                        "m_allNodes[m_openNodeIndices[m_openNodeIndices.size()-2]].f");
        // Unreached nodes sort below reached ones: when the best is one, no
        // open node has a finite route.
        if (!IsReached(currentIdx)) return NoRoute;
        const Node current = m_allNodes[currentIdx];
        if (current.id == m_goal) return ReachedGoal;

        m_openNodeIndices.pop_back();
        for (u32 i = 0; i < m_openIds.size(); ++i) {
            if (m_openIds[i] == current.id) {
                m_openIds[i] = m_openIds.back();
                m_openIds.pop_back();
                break;
            }
        }
        m_closedIds.push_back(current.id);

        {
            LocalScope<1024> local("local");
            const ArrayView<Id> next = neighbours(current.id, local.Get());
            for (const Id nid : next) {
                if (Contains(m_closedIds, nid)) continue;
                u32 idx = kNoParent;
                if (!Contains(m_openIds, nid)) {
                    idx = u32(m_allNodes.size());
                    const float inf = std::numeric_limits<float>::infinity();
                    m_allNodes.push_back(Node{inf, inf, kNoParent, nid});
                    m_openNodeIndices.push_back(idx);
                    m_openIds.push_back(nid);
                } else {
                    idx = FindNode(nid);
                    tqAssertMsg(idx != kNoParent, "neighbourIdx != ~0U");
                    if (idx == kNoParent) {
                        tqLogError("AStarSearch", "Open node %u has no record; skipped", unsigned(nid));
                        continue;
                    }
                }
                const float tentative = current.g + SafeCost(cost, current.id, nid);
                Node& node = m_allNodes[idx];
                if (!(node.g <= tentative)) {
                    node.parent = currentIdx;
                    node.g = tentative;
                    node.f = tentative + SafeCost(cost, nid, m_goal);
                }
            }
        }

        if (m_openNodeIndices.size() >= 2) {
            std::sort(m_openNodeIndices.begin(), m_openNodeIndices.end(),
                      [this](u32 a, u32 b) { return Before(a, b); });
        }
        return Expanded;
    }

    // After ReachedGoal: the ids from the goal back to the start.
    bool GetPath(rde::vector<Id>& path) const {
        if (m_openNodeIndices.empty()) return false;
        const u32 goalIdx = m_openNodeIndices.back();
        const bool validPath = m_allNodes[goalIdx].id == m_goal;
        tqAssertMsg(validPath == true, "validPath == true");
        if (!validPath) return false;
        // Parents always precede their children, so the walk ends.
        for (u32 i = goalIdx; i != kNoParent && i < m_allNodes.size(); i = m_allNodes[i].parent)
            path.push_back(m_allNodes[i].id);
        return true;
    }

    const rde::vector<Node>& AllNodes() const { return m_allNodes; }
    const rde::vector<Id>& ClosedIds() const { return m_closedIds; }

private:
    // A NaN cost would break the ordering of the open list: it counts as
    // no route along that edge.
    template <class Cost>
    static float SafeCost(Cost& cost, Id a, Id b) {
        const float c = cost(a, b);
        return c == c ? c : std::numeric_limits<float>::infinity();
    }
    static bool Contains(const rde::vector<Id>& list, Id id) {
        for (const Id& x : list)
            if (x == id) return true;
        return false;
    }
    u32 FindNode(Id id) const {
        for (u32 i = 0; i < m_allNodes.size(); ++i)
            if (m_allNodes[i].id == id) return i;
        return kNoParent;
    }
    bool IsReached(u32 idx) const { return idx == 0 || m_allNodes[idx].parent != kNoParent; }
    // Descending f, so the best node is last; reached nodes after unreached ones.
    bool Before(u32 a, u32 b) const {
        const float fa = m_allNodes[a].f, fb = m_allNodes[b].f;
        if (fa != fb) return fa > fb;
        return !IsReached(a) && IsReached(b);
    }

    rde::vector<Node> m_allNodes;
    rde::vector<u32> m_openNodeIndices;
    rde::vector<Id> m_openIds;
    rde::vector<Id> m_closedIds;
    Id m_goal{};
};

}  // namespace tavik
