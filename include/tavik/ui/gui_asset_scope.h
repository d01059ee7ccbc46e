#pragma once
// The script GUI's assets of one scene over the GUI device. The scripts
// finish their font work against it on a deferred context while the scene
// loads; its images come with the script GUI.
namespace tavik {

class GuiDevice;

class GuiAssetScope {
public:
    explicit GuiAssetScope(GuiDevice& device) : m_device(&device) {}
    GuiAssetScope(const GuiAssetScope&) = delete;
    GuiAssetScope& operator=(const GuiAssetScope&) = delete;

    GuiDevice* Device() const { return m_device; }

private:
    GuiDevice* m_device;
};

}  // namespace tavik
