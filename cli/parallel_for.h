#pragma once
// Runs one function over the index range [0, n) on a fixed set of worker threads, each taking
// one contiguous share. start() returns at once, so the caller can prepare the next range
// (read the next stretch of a file) meanwhile; wait() collects. Threads are started once.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ParallelFor {
public:
    // body(thread, begin, end): `thread` in [0, threads) picks per-thread working storage.
    using Body = std::function<void(int thread, std::size_t begin, std::size_t end)>;

    explicit ParallelFor(int threads) : threads_(threads < 1 ? 1 : threads)
    {
        for (int t = 0; t < threads_; ++t)
            workers_.emplace_back([this, t] { work(t); });
    }

    ~ParallelFor()
    {
        wait();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& w : workers_)
            w.join();
    }

    int threads() const { return threads_; }

    void start(std::size_t n, Body body)
    {
        wait();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body_ = std::move(body);
            n_ = n;
            pending_ = threads_;
            ++generation_;
        }
        wake_.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }

    void run(std::size_t n, Body body)
    {
        start(n, std::move(body));
        wait();
    }

private:
    void work(int t)
    {
        unsigned long seen = 0;
        for (;;) {
            std::size_t begin = 0, end = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                begin = n_ * std::size_t(t) / std::size_t(threads_);
                end = n_ * std::size_t(t + 1) / std::size_t(threads_);
            }
            if (begin < end)
                body_(t, begin, end); // body_ stays as it is until every share is done
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (--pending_ == 0)
                    done_.notify_all();
            }
        }
    }

    int threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Body body_;
    std::size_t n_ = 0;
    int pending_ = 0;
    unsigned long generation_ = 0;
    bool stop_ = false;
};
