// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// The output files of a batch run, opened all or none before anything runs, and their writes.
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
    int OpenError = 0;  // errno of an open that failed
};

// Whether a file that could not be opened failed while working (a read-only or full file system,
// no permission: exit 1) rather than by a name that cannot be (bad input: exit 2).
bool IsWorkingFailure(int openError);

// Opens /dev/null on every one of the descriptors 0-2 that is closed, so that no output file can
// land there by accident (and standard output, if closed, is refused as an output). Call it first.
void ReserveStandardDescriptors();

// Opens every wanted file. Nothing existing is truncated until all of them could be opened; if one
// cannot, the files this call created are removed again and the error text names the one that
// failed, so bad input leaves no trace. Refused too: two outputs that are one file under two names
// (the same device and inode, standard output included), standard output when it is closed, and a
// file that another process is writing (each file is held under an advisory lock until closed).
// An input of the run (the design file): an output that is the same file, under any name or
// through a link, is refused before anything is truncated.
struct TInputFile {
    std::string Path;  // empty: none; "-": standard input
    std::string What;  // "design file"
};
std::optional<std::string> OpenOutputFiles(const std::vector<TOutputFile*>& files,
                                           const std::vector<TInputFile>& inputs = {});

// The first write that failed: its file and errno.
struct TWriteFailure {
    std::FILE* File = nullptr;
    int Error = 0;
};

// Writes the text to the file (nothing to a null file). A failed write is kept in `failure` if it is
// the first; returns false when the text could not be written.
bool WriteText(std::FILE* file, const std::string& text, TWriteFailure& failure);

// "cannot write the output file 'o.csv': No space left on device"
std::string WriteFailureText(const std::vector<TOutputFile*>& files, const TWriteFailure& failure);

// After a failed write: drops what stdio still holds of the file and cuts a regular file back to
// the end of its last whole line. False when it is not a regular file or cannot be cut.
bool CutToWholeLines(std::FILE* file);

// Flushes and closes the files; the error text of the first that could not be written.
std::optional<std::string> CloseOutputFiles(const std::vector<TOutputFile*>& files);

}  // namespace quorvath
