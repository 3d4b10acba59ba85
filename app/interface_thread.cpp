/*
 * Calls the work directly or queues it to the application's thread and blocks.
 */
#include "app/interface_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool OnInterfaceThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application == nullptr || QThread::currentThread() == application->thread();
}

void RunOnInterfaceThread(const std::function<void()>& work) {
  // A blocking queued call to one's own thread would deadlock.
  if (OnInterfaceThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}
