// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#pragma once
// A window test that works in a temporary directory of its own (where the form writes its
// statistics files) and opens the main form there as at start-up.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/main_window.h"

namespace quorvath {

class TFormTest : public testing::Test {
   protected:
    QTemporaryDir Dir;
    QString OldCwd;
    std::unique_ptr<TMainWindow> Form;

    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        OldCwd = QDir::currentPath();
        QDir::setCurrent(Dir.path());
    }

    void TearDown() override {
        Form.reset();
        QDir::setCurrent(OldCwd);
    }

    // Makes the form, lets `prepare` set it up before it is shown, shows it and waits for its
    // first paint.
    void OpenForm(const std::function<void(TMainWindow&)>& prepare = {}) {
        Form = std::make_unique<TMainWindow>();
        if (prepare) prepare(*Form);
        Form->ShowOnStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form->CompletedPaints() > 0; }));
    }
};

}  // namespace quorvath
