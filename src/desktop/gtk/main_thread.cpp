/*
 * Runs work on the GTK thread through GLib's queue: post() wraps it in a Job, run_job() runs it
 * there unless close() came first, and drop_job() frees it either way.
 */
#include "desktop/gtk/main_thread.hpp"

#include <glib.h>

namespace desktop::gtk {

namespace {

struct Job {
    std::function<void()> work;
    std::shared_ptr<detail::MainThreadState> state;
};

gboolean run_job(gpointer data) {
    auto* job = static_cast<Job*>(data);
    bool closed = false;
    {
        std::lock_guard lock(job->state->mutex);
        closed = job->state->closed;
    }
    // Run with the mutex released: the work that call() posts locks the same one to store its
    // result.
    if (!closed) job->work();
    return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

MainThread::MainThread() : id_(std::this_thread::get_id()) {}

void MainThread::post(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
    }
    // Default priority, so queued work is not starved by redraws; GLib keeps FIFO order.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new Job{std::move(work), state_},
                    drop_job);
}

void MainThread::close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    // Wakes the threads waiting in call(), whose condition also looks at `closed`.
    state_->done.notify_all();
}

}  // namespace desktop::gtk
