#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include "support/run_task.h"

namespace cf::test {

// Waits until root holds a W named name (any W when name is empty), for
// widgets a page builds only once its load has answered.
template <typename W>
W* waitForChild(const QWidget& root, const QString& name = QString())
{
    W* widget = nullptr;
    waitUntil([&] { return (widget = root.findChild<W*>(name)) != nullptr; });
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

} // namespace cf::test
