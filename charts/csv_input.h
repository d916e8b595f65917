// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Reading CSV text as a stream: lines from a file in large blocks, fields split in place, and
// numbers parsed strictly. Errors name the file and line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorvath {

// The longest line read: twice the longest row the programs write, so that a file with no line
// ends (/dev/zero, a binary file) is refused at once instead of filling memory.
constexpr std::size_t MaxLineBytes = 1024;

// The lines of a file ("-": standard input), without their LF or CRLF, read in blocks so that a
// file of any size takes little memory. A line is valid until the next call of Next.
class TLineReader {
   public:
    explicit TLineReader(const std::string& path);
    ~TLineReader();
    TLineReader(const TLineReader&) = delete;
    TLineReader& operator=(const TLineReader&) = delete;

    bool IsOpen() const { return File_ != nullptr; }
    int OpenError() const { return OpenErrno_; }  // errno of a failed open
    bool ReadFailed() const { return ReadFailed_; }
    int ReadError() const { return ReadErrno_; }  // errno of a failed read
    // Reading stopped at a line longer than MaxLineBytes, the line after LineNumber().
    bool LineTooLong() const { return TooLong_; }

    // The next line; false at the end of the file (or after a read error).
    bool Next(std::string_view& line);
    long LineNumber() const { return Line_; }  // of the line last returned, from 1
    long long BytesRead() const { return Read_ - static_cast<long long>(End_ - Begin_); }  // up to the next line

   private:
    std::FILE* File_ = nullptr;
    bool Owned_ = false;
    int OpenErrno_ = 0;
    bool ReadFailed_ = false;
    int ReadErrno_ = 0;
    bool TooLong_ = false;
    bool Eof_ = false;
    std::vector<char> Buffer_;
    std::size_t Begin_ = 0, End_ = 0;
    long Line_ = 0;
    long long Read_ = 0;  // bytes read from the file
};

// Splits `line` at every `separator` into `fields` (views into the line).
void SplitFields(std::string_view line, char separator, std::vector<std::string_view>& fields);

// The text without spaces around it.
std::string_view Trim(std::string_view s);

// A finite real number filling the whole text (spaces around it allowed).
bool ParseReal(std::string_view text, double& value);

// A whole number filling the whole text (spaces around it allowed).
bool ParseWhole(std::string_view text, long long& value);

}  // namespace quorvath
