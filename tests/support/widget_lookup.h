#pragma once

// Finding a test's widgets by their object names, failing the test with the
// name when one is missing.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QWidget>

#include "support/run_task.h"

namespace cf::test {

template <typename W>
W* keyedChild(const QObject* root, const char* name)
{
    auto* widget = root->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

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
