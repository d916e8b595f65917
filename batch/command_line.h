// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The command lines of quorvath-batch, quorvath-plot and the window, read the same way: options
// as "--name value" or "--name=value", each at most once unless the tool says otherwise, and an
// option where a value is due taken as a missing value. Header only, so that every tool can use
// it without linking the others' libraries.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorvath {

class TCommandLine {
   public:
    explicit TCommandLine(std::vector<std::string> args) : Args_(std::move(args)) {}

    bool More() const { return Next_ < Args_.size(); }

    // Moves to the next argument and returns it; of "--name=value" only the name, the value is
    // kept for Value().
    const std::string& Next() {
        Current_ = Args_[Next_++];
        Inline_.reset();
        if (const std::size_t eq = Current_.find('='); IsOption(Current_) && eq != std::string::npos) {
            Inline_ = Current_.substr(eq + 1);
            Current_.resize(eq);
        }
        return Current_;
    }

    // The current option's value: what follows '=', else the next argument. An argument that is
    // itself an option ("--help") is no value: "--seed --help" lacks the seed. Returns an error text.
    std::optional<std::string> Value(std::string& out) {
        if (Inline_) {
            out = *Inline_;
            return std::nullopt;
        }
        if (!More() || IsOption(Args_[Next_])) return "option " + Current_ + " needs a value";
        out = Args_[Next_++];
        return std::nullopt;
    }

    // Refuses a value given with '=' to an option that takes none ("--help=yes").
    std::optional<std::string> NoValue() const {
        if (Inline_) return "option " + Current_ + " takes no value";
        return std::nullopt;
    }

    // Refuses the current option the second time it appears.
    std::optional<std::string> Once() {
        if (std::find(Seen_.begin(), Seen_.end(), Current_) != Seen_.end())
            return "option " + Current_ + " is given twice";
        Seen_.push_back(Current_);
        return std::nullopt;
    }

    // The arguments after the current option up to the next option (the files of --merge), the
    // value after '=' first.
    std::vector<std::string> Operands() {
        std::vector<std::string> out;
        if (Inline_) out.push_back(*Inline_);
        for (; More() && !IsOption(Args_[Next_]); ++Next_) out.push_back(Args_[Next_]);
        return out;
    }

    // "--name" or "--name=value"; "-" alone (standard input or output) and "--" are not options.
    static bool IsOption(const std::string& arg) { return arg.size() > 2 && arg[0] == '-' && arg[1] == '-'; }

   private:
    std::vector<std::string> Args_;
    std::size_t Next_ = 0;
    std::string Current_;
    std::optional<std::string> Inline_;
    std::vector<std::string> Seen_;
};

// The error line of a command line, without the program's name: the problem, then where to look.
inline std::string WithHelpHint(const std::string& problem, const std::string& program) {
    return problem + ". Try '" + program + " --help'.";
}

}  // namespace quorvath
