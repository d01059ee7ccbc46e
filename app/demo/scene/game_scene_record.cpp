// The scene's native record. The class keeps its own member names; the
// record names each part by its role: the worker scopes the scene allocates
// from, the asset scope, the configuration, the gameplay data (held through
// the scope, named without access), the render data and the interface. The
// gameplay data's and the render data's records are declared apart from their
// classes: seen here, the parts link them in every unity batch.
#include "gameplay/gameplay_reflect.h"
#include "render/render_data_reflect.h"
#include "scene/game_scene.h"
#include "script/host_objects.h"

tqREFLECT(tavik::GameScene, "class tavik::GameScene",
          bind::Field(&Self::m_workerScopes, "m_gameScope", offsetof(Self, m_workerScopes)),
          bind::Field(&Self::m_assets, "m_assetScope", offsetof(Self, m_assets)), tqFIELD(m_config),
          bind::RefFieldItem<Self, tavik::GameplayData>{"m_game"},
          bind::Field(&Self::m_renderData, "m_gfx", offsetof(Self, m_renderData)), tqFIELD(m_ui),
          bind::NotConstructible());

tqREGISTER_TYPE(tavik::GameScene);
