// The sample content's texts seen through the game's own view: each reads
// left to right for the player who meets it. The world is right-handed and
// the view mirrors x, so content authored as if x were the viewer's right
// shows mirrored; these cases catch that in the content's sources.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "camera/camera_system.h"
#include "support/harness.h"
#include "tavik/core/math/mat4.h"

namespace tavik::test {
namespace {

using V4 = TVec4<float>;

// A model source's nodes and first vertex stream, read whole.
struct ModelSource {
    explicit ModelSource(const char* name) {
        const std::string text = ReadFile(std::string(TAVIK_SAMPLE_SOURCE "/src/") + name);
        document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
        EXPECT_FALSE(document.HasParseError()) << name;
    }
    // The node's local matrix (rows as the source lists them); the identity
    // where it names none, a failure where the node is missing.
    Mat4 Node(const char* name) const {
        if (document.HasParseError() || !document.HasMember("model")) return Mat4Identity();
        for (const auto& node : document["model"]["nodes"].GetArray()) {
            if (std::string(node["name"].GetString()) != name) continue;
            if (!node.HasMember("local")) return Mat4Identity();
            const auto& m = node["local"].GetArray();
            Mat4 out;
            for (u32 i = 0; i < 16 && i < m.Size(); ++i) (&out.rows[i / 4].x)[i % 4] = m[i].GetFloat();
            return out;
        }
        ADD_FAILURE() << "no node " << name;
        return Mat4Identity();
    }
    // Position and texture u of each vertex of the first stream (x y z u v).
    std::vector<std::pair<V4, float>> Vertices() const {
        std::vector<std::pair<V4, float>> out;
        if (document.HasParseError() || !document.HasMember("geometries")) return out;
        const auto& v = document["geometries"][0]["streamFormats"][0]["streams"][0]["vertices"].GetArray();
        for (u32 i = 0; i + 4 < v.Size(); i += 5)
            out.push_back({{v[i].GetFloat(), v[i + 1].GetFloat(), v[i + 2].GetFloat(), 1.0f}, v[i + 3].GetFloat()});
        return out;
    }
    rapidjson::Document document;
};

// Where the point shows across the screen (-1 left, +1 right) for a camera
// at eye looking at target, through the game's view and projection; 9 when
// it is behind the camera.
float ScreenX(const V4& eye, const V4& target, const V4& point) {
    const Mat4 view = CameraViewMatrix(LookAtMatrix(eye, target));
    const Mat4 projection = CameraFullScreenProjection(1.0f, 16.0f / 9.0f);
    const V4 clip = TransformVec4(projection, TransformVec4(view, point));
    return clip.w > 0.0f ? clip.x / clip.w : 9.0f;
}

V4 Row(const Mat4& m, u32 r) { return m.rows[r]; }
V4 Along(const V4& p, const V4& d, float k) { return {p.x + d.x * k, p.y + d.y * k, p.z + d.z * k, 1.0f}; }

// A driver at each sector's gate, looking at the next sector screen ahead:
// the screen's texture, running along up x forward (the menu renderer's
// quad x), runs to the driver's right, and the screen faces the driver.
TEST(ContentReading, TheSectorScreensReadLeftToRightToTheDriversComingUp) {
    const ModelSource ring("ring.model.json");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        const Mat4 gate = ring.Node(("checkpoint_0" + std::to_string(s)).c_str());
        const Mat4 screen = ring.Node(("screen_sector_" + std::to_string(s)).c_str());
        const V4 eye = Along(Along(Row(gate, 3), Row(gate, 2), -6.0f), {0.0f, 1.0f, 0.0f, 0.0f}, 2.0f);
        const V4 at = Row(screen, 3);
        const V4 x = Cross(Row(screen, 1), Row(screen, 2));
        const float start = ScreenX(eye, at, Along(at, x, -1.0f)), end = ScreenX(eye, at, Along(at, x, 1.0f));
        ASSERT_LT(end, 9.0f);
        EXPECT_LT(start, end) << "the text runs to the driver's left";
        EXPECT_GT(Dot(Row(screen, 2), Vec4Sub(eye, at)), 0.0f) << "the screen turns its back to the driver";
    }
}

// The car's HUD seen from its cockpit: the parts stand where the HUD's
// source lists them (the lap right of the speed) and each quad's texture
// runs to the driver's right.
TEST(ContentReading, TheVehicleHudReadsLeftToRightFromTheCockpit) {
    const ModelSource hud("vehicle_hud.model.json");
    // The car at the origin facing +z, the HUD two metres ahead.
    const V4 eye{0.0f, 0.3f, -0.5f, 1.0f}, ahead{0.0f, 0.0f, 2.0f, 1.0f};
    const auto placed = [&](const V4& p) { return V4{p.x + ahead.x, p.y + ahead.y, p.z + ahead.z, 1.0f}; };
    const float speed = ScreenX(eye, ahead, placed(Row(hud.Node("SPEED_TEXT"), 3)));
    const float lap = ScreenX(eye, ahead, placed(Row(hud.Node("LAP_TEXT"), 3)));
    EXPECT_LT(speed, lap) << "the speed stands right of the lap";

    const std::vector<std::pair<V4, float>> quad = hud.Vertices();
    ASSERT_EQ(quad.size(), 4u);
    for (const auto& a : quad)
        for (const auto& b : quad)
            if (a.second < b.second) {
                EXPECT_LT(ScreenX(eye, ahead, placed(a.first)), ScreenX(eye, ahead, placed(b.first)))
                    << "u " << a.second << " shows right of u " << b.second;
            }
}

}  // namespace
}  // namespace tavik::test
