// The rules of e2e::ChildOptions hold a child exactly at the line they name,
// not wherever it happens to be when the test gets round to it: a child that
// writes a line and then leaves a file for it is killed, or paused, before
// the file of the line named and never after it, however fast the child
// runs on past its output and however slowly the test reads it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSteps = 5;

// A child that writes "step N" to its standard error and then creates the
// file after-N in `dir`, for N from 1 to kSteps.
std::vector<std::string> StepsCommand(const std::string& dir) {
  return {"/usr/bin/python3", "-c",
          "import os, sys\n"
          "for n in range(1, " +
              std::to_string(kSteps + 1) +
              "):\n"
              "    os.write(2, b'step %d\\n' % n)\n"
              "    open(os.path.join(sys.argv[1], 'after-%d' % n), 'w').close()\n",
          dir};
}

// The steps whose files exist.
std::vector<int> StepsDone(const std::string& dir) {
  std::vector<int> done;
  for (int n = 1; n <= kSteps; ++n) {
    if (fs::exists(dir + "/after-" + std::to_string(n)))
      done.push_back(n);
  }
  return done;
}

TEST(ChildRulesTest, KilledInTheLineItNamesWithNothingAfterItDone) {
  struct Case {
    const char* text;
    int count;
    std::vector<int> done;  // the steps finished before the kill
  };
  const Case cases[] = {
      {"step 1", 1, {}},
      {"step", 3, {1, 2}},
      {"step 5", 1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.count));
    e2e::ScratchDir scratch;
    e2e::ChildOptions options;
    options.killAtText = c.text;
    options.killAtCount = c.count;
    const e2e::ChildResult run = e2e::RunChild(StepsCommand(scratch.path()), options);
    ASSERT_TRUE(run.killedByTest && run.signalled && run.signal == SIGKILL) << run.Describe();
    EXPECT_EQ(StepsDone(scratch.path()), c.done) << run.Describe();
    // The line it was killed in never reached the pipe.
    const int killedAt = static_cast<int>(c.done.size()) + 1;
    EXPECT_EQ(run.err.find("step " + std::to_string(killedAt)), std::string::npos)
        << run.Describe();
  }
}

TEST(ChildRulesTest, PausedInTheLineItNamesAndThenGoesOnToTheEnd) {
  e2e::ScratchDir scratch;
  std::vector<int> doneWhilePaused;
  int pauses = 0;
  e2e::ChildOptions options;
  options.pauseAtText = "step 3";
  options.whilePaused = [&] {
    ++pauses;
    doneWhilePaused = StepsDone(scratch.path());
  };
  const e2e::ChildResult run = e2e::RunChild(StepsCommand(scratch.path()), options);
  EXPECT_TRUE(run.exited && run.status == 0) << run.Describe();
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(doneWhilePaused, (std::vector<int>{1, 2}));
  EXPECT_EQ(StepsDone(scratch.path()), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(run.err, "step 1\nstep 2\nstep 3\nstep 4\nstep 5\n");
}

// Without a rule the child runs unwatched; with one that never fires it
// runs to its end, every write let through in order.
TEST(ChildRulesTest, ARuleThatNeverFiresLetsEveryLineThrough) {
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "unwatched");
    e2e::ScratchDir scratch;
    e2e::ChildOptions options;
    if (watched)
      options.killAtText = "no such line";
    const e2e::ChildResult run = e2e::RunChild(StepsCommand(scratch.path()), options);
    EXPECT_TRUE(run.exited && run.status == 0 && !run.killedByTest) << run.Describe();
    EXPECT_EQ(run.err, "step 1\nstep 2\nstep 3\nstep 4\nstep 5\n");
    EXPECT_EQ(StepsDone(scratch.path()).size(), static_cast<size_t>(kSteps));
  }
}

}  // namespace
