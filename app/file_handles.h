// The start-up check that the program can keep enough files open at once.
#ifndef ZEB_APP_FILE_HANDLES_H_
#define ZEB_APP_FILE_HANDLES_H_

#include <string>

// Files the program must be able to hold open at the same time.
inline constexpr int kRequiredFileHandles = 60;

// Descriptors the program asks for: the soft descriptor limit is raised to
// this many when it is lower and the hard limit allows.
inline constexpr int kWantedFileHandles = 255;

// True when kRequiredFileHandles files can be open at the same time: the
// descriptor limit (after asking for kWantedFileHandles) is at least that
// high, and that many opens of /dev/null succeed while all are held. Every
// descriptor it opens is closed again.
bool CheckFileHandles();

// How many more files the program can open at the same time, counted up to
// kRequiredFileHandles (after asking for kWantedFileHandles). Every
// descriptor it opens is closed again.
int AvailableFileHandles();

// What the program says when only `available` files can be opened:
// "Недостаточно файловых дескрипторов: нужно 60, доступно N!".
std::string TooFewFileHandlesText(int available);

#endif  // ZEB_APP_FILE_HANDLES_H_
