// The output files of a batch run, opened all or none before anything runs.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quorvath {

struct TOutputFile {
    std::string Path;  // empty: not wanted; "-": standard output
    std::string What;  // "statistics file", named in the error text
    std::FILE* File = nullptr;
    bool Owned = false;
};

// Opens every wanted file. Nothing existing is truncated until all of them could be opened; if one
// cannot, the files this call created are removed again and the error text names the one that
// failed, so bad input leaves no trace.
std::optional<std::string> OpenOutputFiles(const std::vector<TOutputFile*>& files);

// Flushes and closes the files; false if any write failed.
bool CloseOutputFiles(const std::vector<TOutputFile*>& files);

}  // namespace quorvath
