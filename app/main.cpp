// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Start-up: the application object, its title, the command line, the main window, the message loop.
#include "app/application.h"
#include "app/dialogs.h"
#include "app/info_options.h"
#include "app/main_window.h"
#include "app/world_options.h"

int main(int argc, char** argv) {
    if (const auto code = quorvath::AnswerInfoOptions(argc, argv)) return *code;
    quorvath::TApplication app(argc, argv);  // takes Qt's own options out of argv
    quorvath::TBatchOptions options;
    if (const int code = quorvath::ReadWorldOptions({argv + 1, argv + argc}, options)) return code;
    try {
        quorvath::TMainWindow form;
        quorvath::ApplyWorldOptions(form, options);
        form.ShowOnStart();
        app.exec();
        return 0;
    } catch (...) {
        quorvath::ShowErrorBox(nullptr, quorvath::ExceptionMessage(std::current_exception()));
        return 1;
    }
}
