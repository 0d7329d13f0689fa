// A thread of the program's own beside the main one, for work that overlaps
// the main thread's (reading ahead, draining a pipe). It starts with every
// signal but the program's own faults blocked, so that every handler runs on
// the main thread, and with a small stack, so that it starts under a tight
// memory limit too.
#pragma once

#include <pthread.h>

#include <exception>
#include <functional>
#include <optional>

namespace quolt {

class HelperThread {
  public:
    HelperThread() = default;
    // Waits for the thread, when one runs; a failure of its work is
    // dropped (join raises it for a caller that asks).
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Runs work on a new thread. False, with work not run, when no thread
    // can be started (or one runs already). An exception work lets out
    // (std::bad_alloc among them) ends the work and waits for the join.
    bool start(std::function<void()> work);

    // Waits until the work has returned; nothing when no thread runs. Raises
    // here, on the joining thread, what the work let out.
    void join();

    // True from a start that succeeded until the join: the work may still
    // be running.
    bool running() const { return thread_.has_value(); }

  private:
    static void* run(void* self);

    std::function<void()> work_;       // what the thread does
    std::exception_ptr failure_;       // what the work let out, until the join
    std::optional<pthread_t> thread_;  // the thread, while it may run
};

}  // namespace quolt
