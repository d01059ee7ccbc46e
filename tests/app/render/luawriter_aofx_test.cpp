// The ambient-occlusion settings as the pipeline window copies them: the
// text a script gets pasted, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "render/aofx.h"
#include "render/game_render_pipe_windows.h"
#include "tavik/lua/luawriter.h"

namespace tavik {
namespace {

// One layer's table inside "m_layers", in the members' registration order.
std::string AofxLayerText(const char* process, const char* blur, const char* samples, const char* pixelScale,
                          const char* maxRadius, const char* far, const char* farCut) {
    // The parameters are the values that differ between the three default layers; the literals are
    // shared by all of them. Row order matters, since the whole text is compared.
    const std::pair<const char*, std::string> rows[] = {
        {"layerProcess", std::string("AofxLayerProcess.") + process},
        {"bilateralBlurRadius", std::string("AofxBlurRadius.") + blur},
        {"sampleCount", std::string("AofxSampleCount.") + samples},
        {"pixelScale", pixelScale},
        {"maxRadius", maxRadius},
        {"minRadius", "0"},
        {"distanceFade", "0.5"},
        {"intensity", "0.6"},
        {"curve", "1"},
        {"nearCut", "0"},
        {"near", "0.01"},
        {"far", far},
        {"farCut", farCut},
        {"blurThreshold", "0.03"},
        {"upsampleThreshold", "0.01"},
        {"normalScale", "0.34"},
        {"useNormals", "false"},
        {"randomTaps", "true"},
    };
    // A layer is an unnamed table two tabs deep with its rows at three, and lines end in \r\n. The
    // last row has a comma too, which Lua accepts.
    std::string text = "\t\t{\r\n";
    for (const auto& [name, value] : rows) text += std::string("\t\t\t") + name + " = " + value + ",\r\n";
    return text + "\t\t},\r\n";
}

TEST(LuaWriterAofx, TheDefaultSettingsAsScriptText) {
    const AofxParams params;
    LuaWriter writer;
    WriteAofxLua(params, writer);
    // The three layers follow in array order, and only the first is enabled by default.
    const std::string expected = "aofx = {\r\n\tm_enabled = true,\r\n\tm_layers = {\r\n" +
                                 AofxLayerText("Deinterleave_4", "Radius_8", "Ultra", "1", "20", "900", "1000") +
                                 AofxLayerText("Disabled", "None", "Medium", "0.5", "0.8", "150", "300") +
                                 AofxLayerText("Disabled", "None", "Medium", "0.25", "0.8", "150", "300") +
                                 "\t},\r\n}\r\n";
    EXPECT_EQ(writer.Text(), expected);
    // Every opened table was closed again, so the writer is back at the outermost level.
    EXPECT_EQ(writer.m_indent, 0);
}

TEST(LuaWriterAofx, AnEnumerationValueWithoutEnumeratorIsItsNumber) {
    AofxParams params;
    params.m_enabled = false;
    // 9 matches no enumerator, so the text has the bare number without the "AofxSampleCount."
    // prefix.
    params.m_layers[2].sampleCount = AofxSampleCount::Type(9);
    LuaWriter writer;
    WriteAofxLua(params, writer);
    const std::string text = writer.Text();
    EXPECT_NE(text.find("\tm_enabled = false,\r\n"), std::string::npos);
    // The other two layers keep their named counts, so this row can come only from layer 2.
    EXPECT_NE(text.find("\t\t\tsampleCount = 9,\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavik
