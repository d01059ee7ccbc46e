// JPEG pictures through libjpeg-turbo's libjpeg interface. libjpeg reports a
// fault by calling error_exit, which must not return: ours jumps back to
// RunJpeg. That frame and the callbacks the jump leaves hold plain data only,
// and everything libjpeg changes lives in JpegRun, outside the jumping frame,
// so no C++ object is skipped and nothing read after the jump is stale.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "ui/markup_image_formats.h"

namespace tavik::markup_image {
namespace {

// A progressive file may refine its pixels in scan after scan, each a pass
// over the whole picture: real encoders write a few dozen at most.
constexpr int kMaxJpegScans = 100;
// Whole-picture coefficient buffers (progressive files) within the gate
// stay well inside this; more is a damaged claim.
constexpr long kMaxJpegMemory = 256l << 20;

struct JpegRun {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf resume;
    Picture* picture;
};

JpegRun& RunOf(j_common_ptr info) { return *static_cast<JpegRun*>(info->client_data); }

[[noreturn]] void JpegRefuse(j_common_ptr info, const char* reason) {
    JpegRun& run = RunOf(info);
    Refuse(*run.picture, reason);
    std::longjmp(run.resume, 1);
}

[[noreturn]] void JpegFailed(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    JpegRefuse(info, message);
}

// A warning is damage libjpeg would paper over (a truncated file comes out
// grey at the bottom): the picture is refused at the first.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0) JpegFailed(info);
}

void JpegProgress(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        JpegRefuse(info, FaultText(Fault::JpegScans));
}

bool RunJpeg(const Request& request, JpegRun& run) {
    Picture& picture = *run.picture;
    jpeg_decompress_struct& info = run.info;
    info.err = jpeg_std_error(&run.errors);
    run.errors.error_exit = &JpegFailed;
    run.errors.emit_message = &JpegMessage;
    info.client_data = &run;
    if (setjmp(run.resume)) {
        jpeg_destroy_decompress(&info);
        std::free(picture.pixels);
        picture.pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxJpegMemory;
    run.progress.progress_monitor = &JpegProgress;
    info.progress = &run.progress;
    jpeg_mem_src(&info, request.bytes, static_cast<unsigned long>(request.size));
    jpeg_read_header(&info, TRUE);
    picture.width = info.image_width;
    picture.height = info.image_height;
    const bool passes = PassesGate(request, picture);
    if (!passes || request.headerOnly) {
        jpeg_destroy_decompress(&info);
        return passes;
    }
    const j_common_ptr common = reinterpret_cast<j_common_ptr>(&info);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_width != picture.width || info.output_height != picture.height || info.output_components != 4)
        JpegRefuse(common, FaultText(Fault::JpegShape));
    const size_t stride = size_t(picture.width) * 4;
    picture.pixels = static_cast<u8*>(std::malloc(stride * picture.height));
    if (!picture.pixels) JpegRefuse(common, FaultText(Fault::NoMemory));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.pixels + stride * info.output_scanline;
        // A memory source never suspends; no row would be a stuck loop.
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            JpegRefuse(common, FaultText(Fault::JpegShape));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool ReadJpeg(const Request& request, Picture& picture) {
    JpegRun run{};
    run.picture = &picture;
    return RunJpeg(request, run);
}

}  // namespace tavik::markup_image
