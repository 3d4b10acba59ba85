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

// Makes every thread of the process allocate from its one heap, before the
// first worker thread starts (RunTasks and TaskCrew call it): memory a task
// lets go is then there for the next one on any thread, and the byte
// bounds of the page caches (shared by the process) bound what it keeps
// resident. With a heap of its own per thread, each kept what its tasks had
// let go (30 MiB more at the roll-up of 8,000,000 rows).
void UseOneHeap();

// Runs every task once and returns when all have ended. Tasks are started
// in their order (put the longest first); the calling thread takes part.
// When no thread can be started the calling thread runs them all. An
// exception a task throws is thrown again here, after the others ended.
void RunTasks(const std::vector<std::function<void()>>& tasks);
