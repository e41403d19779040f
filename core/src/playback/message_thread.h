// A first-in first-out queue served by one named thread of its own, started by the first
// message. Senders take the queue's lock only to append: they never wait for the thread.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace vt::playback {

template <class Message> class MessageThread {
  public:
    using Body = std::function<void(Message)>;
    // name: at most 15 bytes (the system's limit for thread names).
    MessageThread(std::string name, Body body) : name_(std::move(name)), body_(std::move(body)) {}
    // Closes the queue; the thread handles what was queued before, then ends.
    ~MessageThread() {
        {
            std::lock_guard lock(lock_);
            closed_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Queues message, starting the thread first when needed; a thread that can't be started
    // drops the message, and the next one tries again.
    void send(Message message) {
        {
            std::lock_guard lock(lock_);
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { run(); });
                } catch (const std::system_error&) {
                    return;
                }
            }
            queue_.push_back(std::move(message));
        }
        ready_.notify_one();
    }

  private:
    void run() {
        pthread_setname_np(pthread_self(), name_.c_str());
        for (;;) {
            Message message;
            {
                std::unique_lock lock(lock_);
                ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
                if (queue_.empty()) return;
                message = std::move(queue_.front());
                queue_.pop_front();
            }
            body_(std::move(message));
        }
    }

    const std::string name_;
    const Body body_; // runs on the thread alone
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Message> queue_; // guarded by lock_
    bool closed_ = false;       // guarded by lock_
    std::thread thread_;        // started under lock_
};

} // namespace vt::playback
