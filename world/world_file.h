// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The world file: a whole world in a text of "key = value" lines, with every value written so that
// it reads back to the same bits, so that a world saved and opened again plays on exactly as if it
// had never stopped. docs/world-file.md describes every key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/world.h"

namespace quorvath {

// The format this program writes; a reader takes this one only.
constexpr int WorldFileFormat = 1;

// Where a world came from: the seed and parameters it was built from and every "Ок" since, in
// order, so that it can be played again from its seed. Replayable is false when something else
// changed it (a sweep that reseeded a saved world).
struct TWorldOrigin {
    std::uint32_t Seed = 0;
    TParams Params;  // at construction
    std::vector<TOkPress> Presses;
    bool Replayable = true;
};

// The origin of a world built from `seed` with `params`.
TWorldOrigin OriginOf(std::uint32_t seed, const TParams& params);

// The text of the world file. `program` names the program and its revision ("quorvath-batch 0.1,
// revision ...").
std::string WorldFileText(const TWorld& w, const TWorldOrigin& origin, const std::string& program);

struct TWorldFileError {
    int Line = 0;  // 0: the file as a whole
    std::string Text;
};

// Reads a world file's text into `w` and `origin`; on any fault neither is changed and the error
// names the line. `program` receives the writer's program line when given.
std::optional<TWorldFileError> ParseWorldFile(std::string_view text, TWorld& w, TWorldOrigin& origin,
                                              std::string* program = nullptr);

// Writes the file whole or not at all (a temporary file beside it, renamed over it). Returns an
// error text naming the file, or nothing.
std::optional<std::string> SaveWorldFile(const std::string& path, const TWorld& w, const TWorldOrigin& origin,
                                         const std::string& program);

// Reads a world file; the error text names the file and the line: "w.qw, line 12: ...".
std::optional<std::string> LoadWorldFile(const std::string& path, TWorld& w, TWorldOrigin& origin);

// The value of the checksum key for a file whose text before that key is `body`: "crc32:" and the
// CRC-32 of the bytes in eight hexadecimal digits.
std::string WorldFileChecksum(std::string_view body);

// The longest world file a reader takes.
constexpr std::size_t WorldFileMaxBytes = 4u << 20;

}  // namespace quorvath
