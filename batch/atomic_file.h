// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// Writing a whole file or nothing: the bytes go to a temporary file in the same folder, which is
// renamed over the target only when every byte is written, so a reader never sees half a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvath {

// Writes `bytes` to `path` atomically. On failure returns "cannot write 'PATH': reason" and
// leaves neither a partial file nor the temporary one; an existing file at `path` is then kept.
std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes);

struct TFileContents {
    std::string Path;
    std::string Bytes;
};

// Writes a set of files as one: every file goes to its temporary first, and only when all of
// them are written are they renamed into place, so a failure (a full disk) keeps the earlier set
// whole and leaves no temporary file. The failure's text as above.
std::optional<std::string> WriteFilesAtomically(const std::vector<TFileContents>& files);

}  // namespace quorvath
