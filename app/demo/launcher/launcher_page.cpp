/*
 * Draws the page and takes its input in the same pass, editing config in place, so a change holds
 * at once even if the window is later closed without launching. DrawOptionsPage is to be called
 * once per pass, after that pass's input has been collected, and hands back the button's state.
 * ArcadeToggle draws one of its rows.
 */
#include "launcher/launcher_page.h"

#include <iterator>

namespace tavik {

namespace {

// The position in this list is the value stored in config.vr.
constexpr const char* kHeadsets[] = {"No", "Yes (Auto select)", "Yes (SteamVr)", "Yes (Oculus)"};
constexpr int kHeadsetCount = static_cast<int>(std::size(kHeadsets));
constexpr float kRowHeight = 30.0f;

void ArcadeToggle(nk_context* ctx, GameAppConfig& config) {
    nk_style_selectable& style = ctx->style.selectable;
    // The style belongs to the context, not to this row, so it is put back before returning.
    const nk_style_selectable saved = style;
    const nk_style_item red = nk_style_item_color(nk_rgb(136, 20, 21));
    style.normal = style.hover = style.pressed = red;
    style.normal_active = style.hover_active = style.pressed_active = red;
    nk_bool arcade = config.arcade;
    // The label is picked before the click is handled, so the text follows one pass later.
    nk_selectable_label(ctx, arcade ? "On" : "Off", NK_TEXT_CENTERED, &arcade);
    config.arcade = arcade != 0;
    style = saved;
}

}  // namespace

bool DrawOptionsPage(nk_context* ctx, GameAppConfig& config, int width, int height) {
    if (!nk_begin(ctx, "Launcher", nk_rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                  NK_WINDOW_NO_SCROLLBAR))
        return false;
    nk_layout_row_dynamic(ctx, kRowHeight, 1);
    nk_label(ctx, "Options", NK_TEXT_CENTERED);
    // Leaves 90 for the title row, the button row and the spacing: a height of 600 gives the group
    // 510.
    nk_layout_row_dynamic(ctx, static_cast<float>(height - 90), 1);
    if (nk_group_begin(ctx, "Options", NK_WINDOW_BORDER | NK_WINDOW_TITLE)) {
        nk_layout_row_dynamic(ctx, kRowHeight, 2);
        nk_label(ctx, "VR headset", NK_TEXT_RIGHT);
        // A back end the list does not offer (the fake headset) stays chosen
        // until the user picks another.
        config.vr =
            nk_combo(ctx, kHeadsets, kHeadsetCount, config.vr, 25, nk_vec2(static_cast<float>(width) / 3.0f, 120.0f));
        if (config.vr != 0) {
            // The slider's range; the command line may have set anything.
            float& scale = config.vrresscale;
            // True only for NaN, which the range tests would let through.
            if (scale != scale)
                scale = 1.0f;
            else if (scale < 0.5f)
                scale = 0.5f;
            else if (scale > 2.0f)
                scale = 2.0f;
            nk_labelf(ctx, NK_TEXT_RIGHT, "VR supersampling %d%%", static_cast<int>(config.vrresscale * 100.0f));
            nk_slider_float(ctx, 0.5f, &config.vrresscale, 2.0f, 0.1f);
        }
        nk_label(ctx, "Arcade mode", NK_TEXT_RIGHT);
        ArcadeToggle(ctx, config);
        nk_group_end(ctx);
    }
    nk_layout_row_dynamic(ctx, kRowHeight, 1);
    // Kept in a variable because the window must be ended before returning.
    const bool launch = nk_button_label(ctx, "Launch");
    nk_end(ctx);
    return launch;
}

}  // namespace tavik
