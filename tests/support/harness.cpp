/*
 * Turns assertion failures and message boxes into recorded lists that tests can query, and adds
 * helpers for logs and files. InstallHarness connects the two hooks, which then fill lists shared
 * by all tests under one mutex. An assertion outside an ExpectAssertions scope also fails the
 * running test, while one inside is only recorded. The lists are emptied as each test starts, so
 * nothing queued or recorded carries over.
 */
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <mutex>

#include "core/os/os.h"
#include "core/replication/replication_warnings.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik::test {

namespace {
// Recursive: an assertion may fire inside an allocation the harness makes.
std::recursive_mutex g_mutex;
// A count rather than a flag, so that the end of an inner ExpectAssertions leaves an outer one in
// force.
int g_expecting = 0;
std::vector<std::string> g_reports;
std::vector<std::string> g_functions;  // of each report, in step with g_reports
std::deque<os::MessageBoxAnswer> g_answers;
std::vector<std::string> g_boxes;

// Records before it judges, so an unexpected failure is listed as well. A null function is stored
// as empty text to keep both lists the same length.
void OnAssertion(const char* expression, int line, const char* file, const char* function) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_reports.emplace_back(expression);
    g_functions.emplace_back(function ? function : "");
    if (g_expecting == 0) {
        ADD_FAILURE_AT(file, line) << "unexpected assertion failure in " << function << ": " << expression;
    }
}

os::MessageBoxAnswer OnMessageBox(const char* text, const char* caption, os::MessageBoxButtons buttons) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_boxes.push_back(std::string(caption) + ": " + text);
    // Queued answers go first, whatever buttons the box has. With one Cancel queued, two Ok boxes
    // get Cancel, then Ok.
    if (!g_answers.empty()) {
        os::MessageBoxAnswer a = g_answers.front();
        g_answers.pop_front();
        return a;
    }
    switch (buttons) {
        case os::MessageBoxButtons::Ok:
            return os::MessageBoxAnswer::Ok;
        case os::MessageBoxButtons::RetryCancel:
            return os::MessageBoxAnswer::Cancel;
        case os::MessageBoxButtons::AbortRetryIgnore:
            return os::MessageBoxAnswer::Ignore;
    }
    return os::MessageBoxAnswer::Ok;
}

class ResetEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_reports.clear();
        g_functions.clear();
        g_answers.clear();
        g_boxes.clear();
        // Each test is a run of its own: a member reported in one is reported again in the next.
        g_replicationWarnings.Reset();
    }
};
}  // namespace

// Starting a scope drops earlier reports, also those of an enclosing scope: after two failures, a
// nested scope makes the outer Count 0.
ExpectAssertions::ExpectAssertions() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_expecting;
    g_reports.clear();
    g_functions.clear();
}
ExpectAssertions::~ExpectAssertions() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    --g_expecting;
}
int ExpectAssertions::Count() const {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return static_cast<int>(g_reports.size());
}
std::vector<std::string> ExpectAssertions::Expressions() const {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_reports;
}
std::vector<std::string> ExpectAssertions::Functions() const {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_functions;
}
bool ExpectAssertions::Saw(const std::string& expression) const {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (const auto& r : g_reports)
        if (r == expression) return true;
    return false;
}

// Replaces answers still queued instead of adding to them.
void SetMessageBoxAnswers(std::initializer_list<os::MessageBoxAnswer> answers) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_answers.assign(answers.begin(), answers.end());
}

std::vector<std::string> ShownMessageBoxes() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_boxes;
}

std::string UserFolder() {
    char path[kUserFolderMax];
    GetUserFolder(path);
    return path;
}

std::string NewestLogLine() {
    InMemoryLog* log = GetMemoryLog();
    std::string line;
    const u32 n = log->GetLogSize();
    // The check for zero keeps the unsigned n - 1 from wrapping round; an empty log gives an empty
    // string.
    if (n) log->GetLogItem(n - 1, n, [&](u32, const char* t) { line = t; });
    return line;
}

// Remembers the running line total, so Lines returns only what was logged after construction.
LogCapture::LogCapture() : m_start(GetMemoryLog()->GetTotalLines()) {}

std::vector<std::string> LogCapture::Lines() const {
    InMemoryLog* log = GetMemoryLog();
    std::vector<std::string> lines;
    log->GetLinesSince(m_start, [&](u32, const char* t) { lines.emplace_back(t); });
    return lines;
}

int LogCapture::Count(const std::string& text) const {
    int count = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos;
    return count;
}

// A file that can't be opened gives the same empty string as an empty file.
std::string ReadFile(const std::string& path) {
    std::string out;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
        fclose(f);
    }
    return out;
}

bool WriteFile(const char* path, const std::string& text) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing comes first in the test so that it happens even after a short write; it also flushes
    // buffered bytes, so its failure counts.
    return fclose(f) == 0 && written;
}

void SetGameFloatingPointMode() { os::SetFloatingPointMode(); }

// Each call appends another listener, which GoogleTest then owns and deletes.
void InstallHarness() {
    internal::SetAssertionHook(&OnAssertion);
    os::SetMessageBoxHook(&OnMessageBox);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetEachTest);
}

}  // namespace tavik::test
