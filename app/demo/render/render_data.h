#pragma once
// What the scene's renderers keep of a loaded scene.
namespace tavik {

class GameFrameData;
class GameSystems;
class StreamingModelPool;
namespace gx {
class DrawItemScene;
class ModelGroup;
class ModelList;
}  // namespace gx

class RenderData {
public:
    // Adds the render data's own static models to list (none so far).
    void PrepareStaticAssets(GameSystems& systems, gx::ModelList& list, gx::DrawItemScene& scene);

    // The frame's rendering, on the window thread once the physics task is
    // done: nothing is drawn yet.
    void Render(GameSystems& systems, GameFrameData& frame);

    // The scene's "World" group, built by the world step in a worker scope
    // that outlives the scene's frames.
    gx::ModelGroup* m_worldGroup = nullptr;
    // The vehicles' streamed models; null until the scene makes the pool.
    StreamingModelPool* m_streamingModelPool = nullptr;
};

// The HDR UI brightness factor (3.75 until a script sets it). The next
// frame's physics task writes it while this frame's renderer reads it.
float GetHdrUiFactor();
void SetHdrUiFactor(float factor);

}  // namespace tavik
