#pragma once
// Builds hub menu trees by hand for the hub's tests and benchmark.
#include "menu/hub_menu.h"

namespace tavik::test {

// A child of parent named name, with its path and index as the scripts'
// tree gives them.
inline HubMenu::MenuItem& AddHubMenuItem(HubMenu::MenuItem& parent, const char* name) {
    HubMenu::MenuItem item;
    item.name = name;
    if (!parent.path.empty()) {
        item.path = parent.path;
        item.path.append(".");
    }
    item.path.append(name);
    item.index = s32(parent.children.size());
    parent.children.push_back(std::move(item));
    return parent.children.back();
}

}  // namespace tavik::test
