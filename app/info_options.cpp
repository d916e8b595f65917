// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "app/info_options.h"

#include <cstdio>
#include <string>

#include "batch/command_line.h"
#include "batch/options.h"
#include "version/version.h"

namespace quorvath {

namespace {

// The world options' own usage text is spliced in between the heading and the two info options.
std::string Usage() {
    return "Usage: quorvath [options]\n"
           "Opens the Quorvath window: the board of 37 hexagonal cells, the data view, the parameters and\n"
           "the turn controls. Every turn played appends a line to the statistics file TMPn.csv in the\n"
           "working directory. The options below open it on the world that quorvath-batch plays with\n"
           "the same options.\n"
           "\n"
           "Options take their value as --name VALUE or --name=VALUE.\n"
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
    // Read as the options are: "--seed --help" is a seed missing, not a request for help.
    TCommandLine line({argv + 1, argv + argc});
    while (line.More()) {
        const std::string name = line.Next();
        std::string value;
        std::optional<std::string> err;
        // The info options must not take a value, so "--help=x" is refused as an error.
        if (name == "--help" || name == "-h" || name == "--version")
            err = line.NoValue();
        else if (IsValueOption(name))
            err = line.Value(value);
        // The first malformed option ends the run with exit code 2 and the message with its help
        // hint, before any later option is looked at.
        if (err) {
            std::fprintf(stderr, "quorvath: %s\n", WithHelpHint(*err, "quorvath").c_str());
            return 2;
        }
        // The first info option in argument order wins: "--version --help" prints only the
        // version.
        if (name == "--help" || name == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
        if (name == "--version") {
            std::fputs(VersionText("quorvath").c_str(), stdout);
            return 0;
        }
    }
    // No info option was given, so main goes on to build the application and the window.
    return std::nullopt;
}

}  // namespace quorvath
