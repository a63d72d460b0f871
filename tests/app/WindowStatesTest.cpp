/*
 * Shows each window of a table, puts it into a state it must not keep, and waits for that state to
 * be gone while the window itself stays visible.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "tests/support/WindowSetFixture.h"

namespace {

class WindowStatesTest : public WindowSetFixture {};

// Window managers that offer "maximise" on any resizable window, or "minimise" on any window,
// find the request undone.
TEST_F(WindowStatesTest, TheComposerIsNeverMaximisedNorTheProgressBoxMinimised) {
    const struct {
        const char* name;
        std::function<QWidget*()> window;
        Qt::WindowState refused;
    } cases[] = {
        {"composer maximised", [this] { return static_cast<QWidget*>(composer()); },
         Qt::WindowMaximized},
        {"composer full screen", [this] { return static_cast<QWidget*>(composer()); },
         Qt::WindowFullScreen},
        {"progress box minimised", [this] { return static_cast<QWidget*>(progressBox()); },
         Qt::WindowMinimized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.window();
        window->show();
        window->setWindowState(c.refused);
        // The undoing may come through events after the call has returned, so this polls for up to
        // 2000 ms with the event loop running. The mask looks at the refused bit alone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(window->windowState() & c.refused); }, 2000));
        EXPECT_TRUE(window->isVisible());
        // The composer has two rows, and its second one must begin with a fresh show().
        window->hide();
    }
}

}  // namespace
