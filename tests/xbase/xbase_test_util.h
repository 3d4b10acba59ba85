// Helpers shared by the xbase suites: the reference fixtures and helper
// scripts. Temporary directories, whole files, running a program and the
// forked peer process come from the shared test support.
#pragma once

#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/peer.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace xbase_test {

using zeb_test::CommandResult;
using zeb_test::Peer;
using zeb_test::ReadWholeFile;
using zeb_test::RunCommand;
using zeb_test::TempDir;
using zeb_test::WriteWholeFile;

// A reference file of tests/fixtures/xbase (read-only).
std::string FixturePath(const std::string& name);
// Copies a reference file into `dir` (writable) and returns the copy's path.
std::string CopyFixture(const std::string& name, const TempDir& dir);
// A helper script of tests/xbase.
std::string ScriptPath(const std::string& name);
// The lines of a program's output, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace xbase_test
