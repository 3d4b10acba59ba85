// Independent pieces of work run side by side on a few threads: passes that
// only read, each over files and objects of its own (its own descriptors,
// buffers and index objects), so that nothing is shared between them but
// what is read only. Each task keeps its result in a place of its own; the
// caller looks at the results in its own order after every task has ended,
// so what it reports does not depend on which task ended first.
#pragma once

#include <functional>
#include <vector>

// How many threads RunTasks uses at most: the processor's, at most 4.
unsigned TaskThreads();

// Runs every task once and returns when all have ended. Tasks are started
// in their order (put the longest first); the calling thread takes part.
// When no thread can be started the calling thread runs them all. An
// exception a task throws is thrown again here, after the others ended.
void RunTasks(const std::vector<std::function<void()>>& tasks);
