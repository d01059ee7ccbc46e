// The frame's network step: the client's update with the acceptance of
// server states and their reprediction, the server's receive and its hand-
// over of the clients' inputs. The network windows are drawn with the
// scene's other developer windows.
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "net/game_client.h"
#include "net/game_server.h"
#include "scene/game_scene.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physx_scene.h"

namespace tavik {

void GameScene::UpdateNetwork(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                              const UserInputs& frameInputs, GameVisual& visual, ControllerFeedback& feedback,
                              bool& serverMatches) {
    // Cleared before the early return, so the caller reads false unless the server branch finds a
    // match.
    serverMatches = false;
    if (!systems.m_client && !systems.m_server && !systems.m_networkPrototypeWindow) return;
    tqPROFILE_ZONE("GameScene_Network");
    const Clock current = Time();

    if (GameClient* client = systems.m_client) {
        client->SetUserInputs(frameInputs, current.simFrame);
        // Holds pointers to this call's arguments for reprediction, which reaches the scene
        // through context.sim. They are valid only during UpdateNetworkClient.
        m_repredictionFrame = RepredictionFrame{&frameScope, &systems, &t, &visual, &feedback, client};
        RepredictionContext context;
        context.frameScope = &frameScope;
        context.sim = this;
        context.partial = &m_partialReprediction;
        context.maxTicks = GetMaxRepredictTicks(current.step);
        context.smoothing = client->GetCorrectionSmoothing();
        PhysXScene* physics = m_gameplay ? m_gameplay->m_physicsScene : nullptr;
        UpdateNetworkClient(context, *client, time.time, physics ? &physics->m_stepper : nullptr);
        // Emptied at once, so no pointer to this frame's scope or records outlives the call.
        m_repredictionFrame = RepredictionFrame{};
    }

    if (GameServer* server = systems.m_server) {
        const GameSceneConfig* config = server->GetSceneConfig();
        // While a transition is loading, or without a scene config, the result stays false even if
        // the scene names would agree.
        if (!(m_transition && m_transition->IsLoading()) && config) serverMatches = config->scene == m_config.scene;
        // Receiving goes on without a match and is told so. It comes before ConsumeInputs, so
        // inputs that arrive in this frame can be handed over in it.
        server->Receive(time.time, current.simFrame, serverMatches);
        PlayerSystem* players = m_gameplay ? m_gameplay->m_playerSystem : nullptr;
        // Inputs are handed over only when the server's scene is the one running here, as they
        // would otherwise drive players of another scene.
        if (players && serverMatches && m_userInputs) server->ConsumeInputs(current.simFrame, *m_userInputs, *players);
    }
}

}  // namespace tavik
