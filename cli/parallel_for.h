#pragma once
// Runs one function over the index range [0, n) on a fixed set of threads (the caller is one
// of them), each thread taking one contiguous share. Threads are started once and kept.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ParallelFor {
public:
    // fn(thread, begin, end): `thread` in [0, threads) picks per-thread working storage.
    using Body = std::function<void(int thread, std::size_t begin, std::size_t end)>;

    explicit ParallelFor(int threads) : threads_(threads < 1 ? 1 : threads)
    {
        for (int t = 1; t < threads_; ++t)
            workers_.emplace_back([this, t] { work(t); });
    }

    ~ParallelFor()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& w : workers_)
            w.join();
    }

    int threads() const { return threads_; }

    void run(std::size_t n, const Body& body)
    {
        if (threads_ == 1 || n < std::size_t(threads_) * 4) {
            body(0, 0, n);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body_ = &body;
            n_ = n;
            pending_ = threads_ - 1;
            ++generation_;
        }
        wake_.notify_all();
        body(0, 0, share(0));
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        body_ = nullptr;
    }

private:
    std::size_t share(int t) const { return n_ * std::size_t(t + 1) / std::size_t(threads_); }

    void work(int t)
    {
        unsigned long seen = 0;
        for (;;) {
            const Body* body = nullptr;
            std::size_t begin = 0, end = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                body = body_;
                begin = n_ * std::size_t(t) / std::size_t(threads_);
                end = share(t);
            }
            (*body)(t, begin, end);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --pending_;
            }
            done_.notify_one();
        }
    }

    int threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const Body* body_ = nullptr;
    std::size_t n_ = 0;
    int pending_ = 0;
    unsigned long generation_ = 0;
    bool stop_ = false;
};
