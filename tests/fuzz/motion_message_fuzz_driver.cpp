#include "fuzz/motion_message_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "tavik/motion/motion_output.h"

namespace tavik::fuzz {

bool RunMotionMessageInput(const u8* data, size_t size) {
    // One output for the whole run, as the game has.
    static MotionOutputWeb* web = new MotionOutputWeb();
    if (size == 0) return true;
    const bool isText = (data[0] & 1) != 0;
    // The assembler's message: the bytes and a terminating zero.
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    web->HandleMessage(text.data(), u32(size - 1), isText);
    rde::string stored;
    const bool any = web->TakePendingConfig(stored);
    if (!any) return true;
    // Only a text message holds a configuration, never longer than itself
    // and without a zero inside.
    return isText && stored.length() < size && strlen(stored.c_str()) == stored.length();
}

}  // namespace tavik::fuzz
