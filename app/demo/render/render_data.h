#pragma once
// What the scene's renderers keep of a loaded scene.
namespace tavik {

class GameSystems;
namespace gx {
class DrawItemScene;
class ModelGroup;
class ModelList;
}  // namespace gx

class RenderData {
public:
    // Adds the render data's own static models to list (none so far).
    void PrepareStaticAssets(GameSystems& systems, gx::ModelList& list, gx::DrawItemScene& scene);

    // The scene's "World" group, built by the world step in a worker scope
    // that outlives the scene's frames.
    gx::ModelGroup* m_worldGroup = nullptr;
};

}  // namespace tavik
