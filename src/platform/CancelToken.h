#pragma once
// A stop request shared between a long operation and whoever may stop it (a screen's stop button,
// a signal handler, a test). Cheap to test on every pass of a loop; safe across threads.
#include <atomic>

namespace varnello {

class CancelToken {
public:
    void Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    void Reset() { m_cancelled.store(false, std::memory_order_relaxed); }
    bool Cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
};

} // namespace varnello
