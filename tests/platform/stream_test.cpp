/*
 * Checks the single-listener Stream and its StreamController. Items added before listen() are
 * buffered. Delivery happens later on the event loop, never inside listen(). The first error ends
 * the stream. Pause holds items until resume, even after the controller is gone. Cancel stops
 * delivery and calls the controller's cancel callback once. waitUntil and spinFor drive the event
 * loop so queued deliveries run.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/async/stream.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::spinFor;
using test::waitUntil;

// Records what a subscription received, in order.
struct Events {
    std::vector<int> items;
    std::vector<std::string> errors;
    int done = 0;
};

// Listens with handlers for items, errors and the end. The handlers hold events by reference, so
// events must outlive the returned subscription.
StreamSubscription record(const Stream<int>& stream, Events& events)
{
    return stream.listen([&events](const int& v) { events.items.push_back(v); },
                         [&events](std::exception_ptr e) {
                             try {
                                 std::rethrow_exception(e);
                             } catch (const std::exception& ex) {
                                 events.errors.push_back(ex.what());
                             }
                         },
                         [&events] { ++events.done; });
}

TEST(Stream, BuffersUntilListenedAndNeverDeliversInsideListen)
{
    StreamController<int> controller;
    controller.add(1);
    controller.add(2);
    Events events;
    record(controller.stream(), events);
    // The buffered 1 and 2 are not delivered during listen(), so the list is still empty here.
    EXPECT_TRUE(events.items.empty());
    controller.add(3);
    ASSERT_TRUE(waitUntil([&] { return events.items.size() == 3; }));
    EXPECT_EQ(events.items, (std::vector<int>{1, 2, 3}));
    controller.add(4);  // listening and drained: delivered at once
    EXPECT_EQ(events.items.back(), 4);
}

TEST(Stream, OneErrorThenTheEndAndNothingAfter)
{
    StreamController<int> controller;
    Events events;
    record(controller.stream(), events);
    controller.add(1);
    controller.addError(std::make_exception_ptr(std::runtime_error("first")));
    controller.addError(std::make_exception_ptr(std::runtime_error("second")));
    controller.add(2);
    controller.close();
    // After the first error, the second error and item 2 are dropped, and the end still arrives
    // exactly once.
    ASSERT_TRUE(waitUntil([&] { return events.done == 1; }));
    // Gives any late deliveries time to show up before the counts are checked.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(events.items, (std::vector<int>{1}));
    EXPECT_EQ(events.errors, (std::vector<std::string>{"first"}));
    EXPECT_EQ(events.done, 1);
}

TEST(Stream, PauseBuffersAndResumeDeliversInOrderEvenAfterTheProducerIsGone)
{
    Events events;
    StreamSubscription subscription;
    {
        StreamController<int> controller;
        subscription = record(controller.stream(), events);
        spinFor(std::chrono::milliseconds(5));
        subscription.pause();
        controller.add(1);
        controller.add(2);
        // The controller is destroyed at the end of this scope while the subscription still holds
        // 1, 2 and the close.
        controller.close();
    }
    spinFor(std::chrono::milliseconds(20));
    // Nothing was delivered while paused, even after waiting.
    EXPECT_TRUE(events.items.empty());
    subscription.resume();
    ASSERT_TRUE(waitUntil([&] { return events.done == 1; }));
    EXPECT_EQ(events.items, (std::vector<int>{1, 2}));
}

TEST(Stream, CancelStopsDeliveryAndTellsTheProducerOnce)
{
    StreamController<int> controller;
    int cancels = 0;
    controller.setOnCancel([&] { ++cancels; });
    Events events;
    StreamSubscription subscription = record(controller.stream(), events);
    // Delivery is asynchronous, so item 1 is still queued when the cancel drops it.
    controller.add(1);
    subscription.cancel();
    // A second cancel has no further effect: the cancel callback runs only once.
    subscription.cancel();
    controller.add(2);
    controller.close();
    spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(events.items.empty());
    EXPECT_EQ(events.done, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(controller.isCancelled());
}

TEST(Stream, AnItemHandlerMayCancelItsOwnSubscription)
{
    StreamController<int> controller;
    StreamSubscription subscription;
    auto seen = std::make_shared<std::vector<int>>();
    std::weak_ptr<std::vector<int>> watch = seen;
    bool aliveAfterCancel = false;
    // The handler owns `seen`: were it destroyed by its own cancel, the
    // weak pointer would expire before the handler returns.
    subscription = controller.stream().listen([&, seen = std::move(seen)](const int& v) {
        seen->push_back(v);
        subscription.cancel();
        aliveAfterCancel = !watch.expired();
        seen->push_back(-v);
    });
    controller.add(1);
    // Whether 2 is ever seen is not checked: the test only needs the handler to survive its own
    // cancel.
    controller.add(2);
    ASSERT_TRUE(waitUntil([&] { return aliveAfterCancel; }));
    spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(watch.expired()) << "released once the handler returned";
}

TEST(Stream, CanBeListenedToOnlyOnce)
{
    StreamController<int> controller;
    Events first;
    record(controller.stream(), first);
    Events second;
    // A second listen throws std::logic_error, and so does listening to a default-constructed
    // Stream.
    EXPECT_THROW(record(controller.stream(), second), std::logic_error);
    EXPECT_THROW(Stream<int>().listen([](const int&) {}), std::logic_error);
}

} // namespace
} // namespace cf
