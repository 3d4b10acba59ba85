// The interface thread: the one thread that may touch windows.
//
// The dialog runs its job on a thread of its own so that the window stays
// drawn and answers the window manager while the job works; whatever the job
// asks of the screen (a message box, the wait cursor) is handed over to the
// interface thread and waited for.
#ifndef ZEB_APP_INTERFACE_THREAD_H_
#define ZEB_APP_INTERFACE_THREAD_H_

#include <functional>

// True on the thread of the QApplication (and when there is none).
bool OnInterfaceThread();

// Runs `work` on the interface thread and returns when it is done: at once
// when called there, else through that thread's event loop, which must be
// running.
void RunOnInterfaceThread(const std::function<void()>& work);

#endif  // ZEB_APP_INTERFACE_THREAD_H_
