// Work that may block for a while (the credential store waiting on its
// unlock prompt) runs on a helper thread while the UI thread goes on; the
// result comes back to the UI thread. The helper counts as a running worker,
// so closing the window never waits for it.
#pragma once

#include "ui/job_shared.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <thread>
#include <utility>

namespace qiravox {

// Runs `work()` on a detached thread, then `done(result)` on the UI thread
// unless `context` has been destroyed by then. `work` must not throw.
// UI thread.
template <class Work, class Done> void run_off_ui_thread(QObject* context, Work work, Done done) {
    running_workers().fetch_add(1);
    std::thread([guard = QPointer<QObject>(context), work = std::move(work),
                 done = std::move(done)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard = std::move(guard), done = std::move(done),
             result = std::move(result)]() mutable {
                if (guard)
                    done(std::move(result));
            },
            Qt::QueuedConnection);
        running_workers().fetch_sub(1);
    }).detach();
}

} // namespace qiravox
