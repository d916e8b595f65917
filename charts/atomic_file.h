// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a whole file or nothing: the bytes go to a temporary file in the same folder, which is
// renamed over the target only when every byte is written, so a reader never sees half a file.
#pragma once

#include <optional>
#include <string>

namespace quorvath {

// Writes `bytes` to `path` atomically. On failure returns "cannot write 'PATH': reason" and
// leaves neither a partial file nor the temporary one; an existing file at `path` is then kept.
std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace quorvath
