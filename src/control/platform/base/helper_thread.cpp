#include "helper_thread.h"

#include <cstddef>
#include <utility>

#include "signals.h"

namespace quolt {
namespace {

// A helper needs little more than its system calls; its stack is small.
constexpr std::size_t STACK_BYTES = std::size_t{256} << 10;

}  // namespace

bool HelperThread::start(std::function<void()> work) {
    if (thread_) {
        return false;
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    (void)pthread_attr_setstacksize(&attributes, STACK_BYTES);
    // Stored before the thread is created, since run may call it before pthread_create has even
    // returned.
    work_ = std::move(work);
    pthread_t started{};
    bool ok = false;
    {
        const SignalsBlockedForNewThread blocked;
        ok = pthread_create(&started, &attributes, run, this) == 0;
    }
    (void)pthread_attr_destroy(&attributes);
    if (ok) {
        thread_ = started;
    } else {
        work_ = nullptr;
    }
    return ok;
}

HelperThread::~HelperThread() {
    try {
        join();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor raises nothing
    }
}

void HelperThread::join() {
    if (!thread_) {
        return;
    }
    (void)pthread_join(*thread_, nullptr);
    thread_.reset();
    work_ = nullptr;
    if (failure_) {
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
}

void* HelperThread::run(void* self) {
    auto* helper = static_cast<HelperThread*>(self);
    // An exception let out of a thread's first function ends the program;
    // the joining thread raises it instead.
    try {
        helper->work_();
    } catch (...) {
        helper->failure_ = std::current_exception();
    }
    return nullptr;
}

}  // namespace quolt
