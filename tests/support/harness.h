#pragma once
// Test harness: assertion reports fail the running test unless it expects
// them; message boxes answer from a queue; each process has its own user folder.
#include <initializer_list>
#include <string>
#include <vector>

#include "core/os/os.h"

namespace tavik::test {

// While one lives, assertion reports are recorded instead of failing the test.
class ExpectAssertions {
public:
    ExpectAssertions();
    ~ExpectAssertions();
    ExpectAssertions(const ExpectAssertions&) = delete;
    ExpectAssertions& operator=(const ExpectAssertions&) = delete;

    int Count() const;
    std::vector<std::string> Expressions() const;
    // The reporting function of each, in the same order.
    std::vector<std::string> Functions() const;
    bool Saw(const std::string& expression) const;
};

// Answers for the next message boxes, in order; then the headless default.
void SetMessageBoxAnswers(std::initializer_list<os::MessageBoxAnswer> answers);
// Captions and texts of the boxes shown since the test began.
std::vector<std::string> ShownMessageBoxes();

std::string UserFolder();
// The newest line of the in-memory log.
std::string NewestLogLine();
// The lines logged since it was made (those the in-memory log still holds).
class LogCapture {
public:
    LogCapture();
    std::vector<std::string> Lines() const;
    // Lines containing text.
    int Count(const std::string& text) const;
    bool Has(const std::string& text) const { return Count(text) > 0; }

private:
    u32 m_start;
};
std::string ReadFile(const std::string& path);
// Writes text as the whole file; false when it cannot be written.
bool WriteFile(const char* path, const std::string& text);

void InstallHarness();

// The game's floating-point mode (flush-to-zero, denormals-are-zero) on the
// calling thread, as every engine thread and the game's main thread run.
// The tests' main and every thread a test starts for simulation code call
// it, so the tests compute what the game computes.
void SetGameFloatingPointMode();

}  // namespace tavik::test
