#pragma once

// A single-subscription stream of values delivered on the UI thread.
//
// The producer side (StreamController) adds items, one error or the end.
// Items that arrive before anybody listens are buffered and handed over, in
// order, once the stream is listened to. After an error the stream ends: an
// error is always followed by the done callback and nothing else. Pausing
// buffers items; cancelling stops delivery and tells the producer.

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QTimer>

namespace cf {

template <typename T>
class StreamController;

namespace detail {

template <typename T>
struct StreamState {
    std::deque<T> buffer;
    std::exception_ptr error;
    bool closed = false;     // the producer has ended (after an error too)
    bool listened = false;
    bool paused = false;
    bool cancelled = false;
    bool finished = false;   // done was delivered
    bool scheduled = false;  // a drain is queued on the event loop
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    std::function<void()> onCancel;

    bool active() const { return listened && !paused && !cancelled && !finished; }

    // Delivers what is buffered, then the error and the end, while the
    // subscription stays active. A callback may pause or cancel it.
    static void drain(const std::shared_ptr<StreamState>& self)
    {
        // Local copies: a callback that cancels releases the state's
        // callbacks, which must not destroy the one still running.
        const auto onData = self->onData;
        while (self->active() && !self->buffer.empty()) {
            T item = std::move(self->buffer.front());
            self->buffer.pop_front();
            if (onData)
                onData(item);
        }
        if (!self->active() || !self->buffer.empty() || !self->closed)
            return;
        self->finished = true;
        const auto onError = self->onError;
        const auto onDone = self->onDone;
        if (self->error && onError)
            onError(self->error);
        if (onDone)
            onDone();
        self->releaseCallbacks();
    }

    // Listening hands buffered items over on the next turn of the event
    // loop, never from inside listen() itself.
    static void schedule(const std::shared_ptr<StreamState>& self)
    {
        if (self->scheduled)
            return;
        self->scheduled = true;
        // Strong on purpose: the producer may end and let go of the state
        // before this runs, and what it left must still be delivered.
        QTimer::singleShot(0, [self] {
            self->scheduled = false;
            drain(self);
        });
    }

    void releaseCallbacks()
    {
        onData = nullptr;
        onError = nullptr;
        onDone = nullptr;
        onCancel = nullptr;
    }
};

} // namespace detail

class StreamSubscription final {
public:
    StreamSubscription() = default;

    void pause() const
    {
        if (m_pause)
            m_pause();
    }
    void resume() const
    {
        if (m_resume)
            m_resume();
    }
    void cancel() const
    {
        if (m_cancel)
            m_cancel();
    }

private:
    template <typename T>
    friend class Stream;

    std::function<void()> m_pause;
    std::function<void()> m_resume;
    std::function<void()> m_cancel;
};

template <typename T>
class Stream final {
public:
    Stream() = default;

    bool isValid() const { return m_state != nullptr; }

    // Listens once; a second listen is a programming error.
    StreamSubscription listen(std::function<void(const T&)> onData,
                              std::function<void(std::exception_ptr)> onError = nullptr,
                              std::function<void()> onDone = nullptr) const
    {
        if (!m_state)
            throw std::logic_error("Stream is not ready");
        if (m_state->listened)
            throw std::logic_error("Stream has already been listened to");
        m_state->listened = true;
        m_state->onData = std::move(onData);
        m_state->onError = std::move(onError);
        m_state->onDone = std::move(onDone);
        detail::StreamState<T>::schedule(m_state);

        // The subscription keeps the state alive: a paused listener must find
        // its buffered items when it resumes, whatever the producer did.
        StreamSubscription subscription;
        std::shared_ptr<detail::StreamState<T>> state = m_state;
        subscription.m_pause = [state] { state->paused = true; };
        subscription.m_resume = [state] {
            if (state->paused) {
                state->paused = false;
                detail::StreamState<T>::schedule(state);
            }
        };
        subscription.m_cancel = [state] {
            if (state->cancelled || state->finished)
                return;
            state->cancelled = true;
            state->buffer.clear();
            auto onCancel = std::move(state->onCancel);
            state->releaseCallbacks();
            if (onCancel)
                onCancel();
        };
        return subscription;
    }

private:
    friend class StreamController<T>;
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : m_state(std::move(state)) {}

    std::shared_ptr<detail::StreamState<T>> m_state;
};

template <typename T>
class StreamController final {
public:
    StreamController() : m_state(std::make_shared<detail::StreamState<T>>()) {}

    Stream<T> stream() const { return Stream<T>(m_state); }

    // Called once when the listener cancels.
    void setOnCancel(std::function<void()> onCancel) { m_state->onCancel = std::move(onCancel); }

    void add(T item)
    {
        if (m_state->closed || m_state->cancelled)
            return;
        m_state->buffer.push_back(std::move(item));
        deliver();
    }

    // One error, after which the stream ends.
    void addError(std::exception_ptr error)
    {
        if (m_state->closed || m_state->cancelled)
            return;
        m_state->error = std::move(error);
        m_state->closed = true;
        deliver();
    }

    void close()
    {
        if (m_state->closed || m_state->cancelled)
            return;
        m_state->closed = true;
        deliver();
    }

    bool isClosed() const { return m_state->closed || m_state->cancelled; }
    bool isCancelled() const { return m_state->cancelled; }

private:
    void deliver()
    {
        // A drain already queued keeps the order: items wait for it.
        if (m_state->active() && !m_state->scheduled)
            detail::StreamState<T>::drain(m_state);
    }

    std::shared_ptr<detail::StreamState<T>> m_state;
};

} // namespace cf
