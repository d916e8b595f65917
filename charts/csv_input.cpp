// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "charts/csv_input.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvath {

namespace {

// The first buffer size, and the free room below which the buffer doubles before a read.
constexpr std::size_t BlockSize = 1 << 20;

}  // namespace

TLineReader::TLineReader(const std::string& path) : Buffer_(BlockSize) {
    if (path == "-") {
        // Standard input is not owned, so the destructor leaves it open.
        File_ = stdin;
        return;
    }
    File_ = std::fopen(path.c_str(), "rb");
    // errno is saved at once, before later calls can change it.
    if (!File_) OpenErrno_ = errno;
    Owned_ = File_ != nullptr;
}

TLineReader::~TLineReader() {
    if (Owned_) std::fclose(File_);
}

bool TLineReader::Next(std::string_view& line) {
    if (!File_ || TooLong_) return false;
    for (;;) {
        const char* begin = Buffer_.data() + Begin_;
        // The newline search is capped, so a huge line is never scanned whole; with MaxLineBytes
        // 1024 it looks at 1026 bytes: the line, a CR and the LF.
        const std::size_t look = std::min(End_ - Begin_, MaxLineBytes + 2);  // a line, its CR and LF
        if (const void* nl = std::memchr(begin, '\n', look)) {
            const char* end = static_cast<const char*>(nl);
            Begin_ = static_cast<std::size_t>(end - Buffer_.data()) + 1;
            if (end > begin && end[-1] == '\r') --end;
            // A line of 1025 bytes before its LF stops reading; TooLong_ then ends every later
            // call.
            if (static_cast<std::size_t>(end - begin) > MaxLineBytes) return TooLong_ = true, false;
            line = std::string_view(begin, static_cast<std::size_t>(end - begin));
            ++Line_;
            return true;
        }
        // No LF within MaxLineBytes + 2 bytes means the line is too long, without reading further.
        if (look > MaxLineBytes + 1) return TooLong_ = true, false;
        if (Eof_) {
            if (Begin_ == End_) return false;
            if (End_ - Begin_ > MaxLineBytes) return TooLong_ = true, false;
            line = std::string_view(begin, End_ - Begin_);  // the last line has no line end
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            Begin_ = End_;
            ++Line_;
            return true;
        }
        // Keep the unfinished line, make room for a block after it and read.
        std::memmove(Buffer_.data(), begin, End_ - Begin_);
        End_ -= Begin_;
        Begin_ = 0;
        if (Buffer_.size() - End_ < BlockSize / 2) Buffer_.resize(Buffer_.size() * 2);
        const std::size_t n = std::fread(Buffer_.data() + End_, 1, Buffer_.size() - End_, File_);
        End_ += n;
        Read_ += static_cast<long long>(n);
        // A read of 0 bytes is the end of the file or an error; only ferror tells them apart, and
        // ReadErrno_ means something only when ReadFailed_ is set.
        if (n == 0) {
            Eof_ = true;
            ReadErrno_ = errno;
            ReadFailed_ = std::ferror(File_) != 0;
            if (ReadFailed_) return false;
        }
    }
}

// There is always at least one field: "" gives one empty field, "a,,b" gives three, and a trailing
// separator gives an empty last field.
void SplitFields(std::string_view line, char separator, std::vector<std::string_view>& fields) {
    fields.clear();
    for (;;) {
        const std::size_t at = line.find(separator);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) return;
        line.remove_prefix(at + 1);
    }
}

// Only spaces and tabs are trimmed; a stray CR stays and makes ParseReal fail.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool ParseReal(std::string_view text, double& value) {
    text = Trim(text);
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, value);
    // from_chars reads "inf" and "nan", so isfinite refuses them; an overflowing number fails with
    // result_out_of_range, and leftover text fails the ptr check.
    return !text.empty() && res.ec == std::errc() && res.ptr == end && std::isfinite(value);
}

bool ParseWhole(std::string_view text, long long& value) {
    text = Trim(text);
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, value);
    // An overflowing whole number fails with result_out_of_range; text after the digits, such as
    // "3.0", fails the ptr check.
    return !text.empty() && res.ec == std::errc() && res.ptr == end;
}

}  // namespace quorvath
