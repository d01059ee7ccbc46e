#pragma once
// The player's item inventory: the platform's items (vehicle parts and
// whole vehicles) that the vehicle catalogue builds on. Stepped once a frame
// by the main tasks on the Lua thread.
namespace tavik {

class Scope;

class Inventory {
public:
    explicit Inventory(Scope& scope);
    ~Inventory();
    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;

    // elapsed: seconds of the last frame.
    void Update(float elapsed);
};

}  // namespace tavik
