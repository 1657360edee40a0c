// The Qt message port: messages posted on other threads reach the sink on the GUI thread, in
// posting order, from the event loop; what is still queued at Detach is dropped exactly once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <thread>
#include <vector>

#include "GuiTestApp.h"
#include "gui/QtMessagePort.h"

namespace tavu::gui {
namespace {

class RecordingSink final : public MessageSink {
public:
    void HandleMessage(const PortMessage& message) override {
        handled.push_back(message.wParam);
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    void DropMessage(const PortMessage& message) override { dropped.push_back(message.wParam); }

    std::vector<Word> handled, dropped;
    bool onGuiThread = true;
};

TEST(FrameMessagePortTest, DeliversPostsFromOtherThreadsInOrderOnTheGuiThread) {
    test::EnsureGuiApp();
    QtMessagePort port;
    RecordingSink sink;
    port.Attach(&sink);
    std::thread poster([&] {
        for (Word i = 0; i < 500; ++i) ASSERT_TRUE(port.Post(1025, i, 0));
    });
    poster.join();
    while (sink.handled.size() < 500) QCoreApplication::processEvents();
    ASSERT_EQ(sink.handled.size(), 500u);
    for (Word i = 0; i < 500; ++i) EXPECT_EQ(sink.handled[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(sink.onGuiThread);
    EXPECT_TRUE(sink.dropped.empty());
}

TEST(FrameMessagePortTest, DetachDropsWhatIsQueuedOnceAndRefusesLaterPosts) {
    test::EnsureGuiApp();
    RecordingSink sink;
    {
        QtMessagePort port;
        port.Attach(&sink);
        ASSERT_TRUE(port.Post(1033, 7, 0));
        ASSERT_TRUE(port.Post(1034, 8, 0));
        port.Detach();
        EXPECT_FALSE(port.Post(1033, 9, 0));
        QCoreApplication::processEvents();  // the wake event finds nothing to deliver
    }  // the destructor detaches again: nothing more may be dropped
    EXPECT_TRUE(sink.handled.empty());
    EXPECT_EQ(sink.dropped, (std::vector<Word>{7, 8}));
}

// A handler that detaches the port (its window closing) leaves the rest to DropMessage.
TEST(FrameMessagePortTest, HandlerThatDetachesLeavesTheRestDropped) {
    test::EnsureGuiApp();
    QtMessagePort port;
    struct DetachingSink final : MessageSink {
        QtMessagePort* port = nullptr;
        std::vector<Word> handled, dropped;
        void HandleMessage(const PortMessage& message) override {
            handled.push_back(message.wParam);
            port->Detach();
        }
        void DropMessage(const PortMessage& message) override { dropped.push_back(message.wParam); }
    } sink;
    sink.port = &port;
    port.Attach(&sink);
    for (Word i = 1; i <= 3; ++i) port.Post(1025, i, 0);
    EXPECT_EQ(port.DeliverPending(), 1u);
    EXPECT_EQ(sink.handled, (std::vector<Word>{1}));
    EXPECT_EQ(sink.dropped, (std::vector<Word>{2, 3}));
}

}  // namespace
}  // namespace tavu::gui
