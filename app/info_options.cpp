// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/info_options.h"

#include <cstdio>
#include <string>

#include "batch/options.h"
#include "version/version.h"

namespace quorvath {

namespace {

std::string Usage() {
    return "Usage: quorvath [options]\n"
           "Opens the Quorvath window: the board of 37 hexagonal cells, the data view, the parameters and\n"
           "the turn controls. Every turn played appends a line to the statistics file TMPn.csv in the\n"
           "working directory. The options below open it on the world that quorvath-batch plays with\n"
           "the same options.\n"
           "\n" +
           WorldOptionsUsage() +
           "\n"
           "  --help               this text\n"
           "  --version            the version and the source revision it was built from\n"
           "\n"
           "Qt's own options are accepted too, for example -platform offscreen to run without a display.\n"
           "quorvath-batch plays the same model without a window.\n";
}

}  // namespace

std::optional<int> AnswerInfoOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(VersionText("quorvath").c_str(), stdout);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace quorvath
