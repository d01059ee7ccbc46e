#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/service_journal.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/motion/motion_output.h"
#include "thread/support.h"

namespace tavik {
namespace {

TEST(MotionOutput, WebTelemetryOnlyWithAWebPortAndReleasedFirst) {
    for (bool withWeb : {false, true}) {
        test::ServiceJournal journal;
        {
            test::HeapScope scope;
            JobPoolImpl pool(scope);
            MotionOutput* out = scope.Get().New<MotionOutputImpl>(scope, MotionMode::None, pool, withWeb);
            EXPECT_EQ(out->GetWebOutput() != nullptr, withWeb);
            out->Pause(1.0);  // no platform output: nothing to do
        }
        const std::vector<std::string> expected =
            withWeb ? std::vector<std::string>{"+MotionOutputWeb", "+MotionOutput", "-MotionOutput", "-MotionOutputWeb"}
                    : std::vector<std::string>{"+MotionOutput", "-MotionOutput"};
        EXPECT_EQ(journal.Lines(), expected);
    }
}

TEST(MotionOutput, AnUnknownModeIsReportedAndTheWebOutputStillExists) {
    test::HeapScope scope;
    JobPoolImpl pool(scope);
    test::ExpectAssertions expect;
    MotionOutput* out = scope.Get().New<MotionOutputImpl>(scope, 7, pool, true);
    EXPECT_TRUE(expect.Saw("false"));
    EXPECT_NE(out->GetWebOutput(), nullptr);
}

}  // namespace
}  // namespace tavik
