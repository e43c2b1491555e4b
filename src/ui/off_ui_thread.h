// Work that may block for a while (the credential store waiting on its
// unlock prompt, a network request) runs on a helper thread. Either the UI
// thread goes on and the result comes back to it later (the helper counts as
// a running worker, so closing the window never waits for it), or the UI
// thread waits for the result in a local event loop that keeps the window
// painting.
#pragma once

#include "ui/job_shared.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <optional>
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

// Runs `work()` on a helper thread and returns its result; meanwhile the
// window repaints and timers fire, but user input waits, so nothing the user
// does can re-enter the caller. `work` must not throw. UI thread.
template <class Work> auto wait_off_ui_thread(Work work) {
    std::optional<decltype(work())> result;
    QEventLoop loop;
    std::thread helper([&] {
        result.emplace(work());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    helper.join();
    return std::move(*result);
}

} // namespace qiravox
