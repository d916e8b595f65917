// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// libFuzzer harness of the world file's reader: any bytes as a world file. Inputs whose first byte
// is odd get the checksum their text needs, so that the checks beyond it are reached. A file is
// refused with a message or read; a file that is read writes a text that reads back to the same
// world. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "world/world_file.h"

using namespace quorvath;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) {
        const std::size_t sum = text.rfind("checksum = ");
        if (sum != std::string::npos) text.erase(sum);
        text += "checksum = " + WorldFileChecksum(text) + "\n";
    }
    auto w = std::make_unique<TWorld>();
    ClearWorld(*w);
    TWorldOrigin origin;
    if (const auto err = ParseWorldFile(text, *w, origin)) {
        if (err->Text.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const std::string again = WorldFileText(*w, origin, "world_file_fuzz");
    auto read = std::make_unique<TWorld>();
    ClearWorld(*read);
    TWorldOrigin readOrigin;
    if (ParseWorldFile(again, *read, readOrigin) || WorldFileText(*read, readOrigin, "world_file_fuzz") != again)
        std::abort();  // what was read must be written so that it reads back the same
    return 0;
}
