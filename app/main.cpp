// Start-up: the application object, its title, the main window, the message loop.
#include "app/application.h"
#include "app/dialogs.h"
#include "app/info_options.h"
#include "app/unit1.h"

int main(int argc, char** argv) {
    if (const auto code = quorvath::AnswerInfoOptions(argc, argv)) return *code;
    quorvath::TApplication app(argc, argv);
    try {
        quorvath::TForm1 form;
        quorvath::Form1 = &form;
        form.ShowOnStart();
        app.exec();
        return 0;
    } catch (...) {
        quorvath::ShowErrorBox(nullptr, quorvath::ExceptionMessage(std::current_exception()));
        return 1;
    }
}
