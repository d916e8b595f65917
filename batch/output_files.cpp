// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/output_files.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvath {

namespace {

bool StandardOutputClosed = false;

std::string NameOf(const TOutputFile& f) {
    return f.Path == "-" ? "the " + f.What + " (standard output)" : "the " + f.What + " '" + f.Path + "'";
}

// Writes that cannot tear anything: /dev/null is any number of outputs at once.
bool IsNullDevice(const struct stat& st) {
    struct stat null;
    return S_ISCHR(st.st_mode) && stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
}

}  // namespace

bool IsWorkingFailure(int openError) {
    return openError == EACCES || openError == EPERM || openError == EROFS || openError == ENOSPC ||
           openError == EDQUOT || openError == EIO;
}

void ReserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) StandardOutputClosed = true;
        // The lowest free descriptor is fd itself.
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return;
    }
}

std::optional<std::string> OpenOutputFiles(const std::vector<TOutputFile*>& files,
                                           const std::vector<TInputFile>& inputs) {
    struct TOpened {
        TOutputFile* Output;
        int Fd;
        bool Created;
        bool Foreign = false;  // another process holds its lock: never remove it
    };
    std::vector<TOpened> opened;
    auto undo = [&opened] {
        for (const TOpened& o : opened) {
            close(o.Fd);
            if (o.Created && !o.Foreign) unlink(o.Output->Path.c_str());
        }
    };
    for (TOutputFile* f : files) {
        if (f->Path == "-" && StandardOutputClosed) {
            undo();
            return NameOf(*f) + " cannot be written: standard output is closed";
        }
        if (f->Path.empty() || f->Path == "-") continue;
        bool created = true;
        int fd = open(f->Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = open(f->Path.c_str(), O_WRONLY | O_CLOEXEC);
        }
        if (fd < 0) {
            f->OpenError = errno;
            const std::string reason = std::strerror(errno);
            undo();
            return "cannot create the " + f->What + " '" + f->Path + "': " + reason;
        }
        opened.push_back({f, fd, created});
    }

    // Two outputs that are one file would tear each other's rows, whatever their names.
    struct TIdentity {
        const TOutputFile* Output;
        struct stat St;
    };
    std::vector<TIdentity> identities;
    for (const TOutputFile* f : files) {
        if (f->Path.empty()) continue;
        int fd = STDOUT_FILENO;
        for (const TOpened& o : opened)
            if (o.Output == f) fd = o.Fd;
        identities.push_back({f, {}});
        fstat(fd, &identities.back().St);
    }
    // Nor may an output be an input, which it would empty before it is read again.
    for (const TInputFile& in : inputs) {
        struct stat st;
        if (in.Path.empty() || in.Path == "-" || stat(in.Path.c_str(), &st) != 0) continue;
        for (const TIdentity& out : identities) {
            if (out.St.st_dev != st.st_dev || out.St.st_ino != st.st_ino || IsNullDevice(st)) continue;
            const std::string text = NameOf(*out.Output) + " is the " + in.What + " '" + in.Path + "'";
            undo();
            return text;
        }
    }
    for (std::size_t a = 0; a < identities.size(); ++a)
        for (std::size_t b = a + 1; b < identities.size(); ++b) {
            const struct stat &x = identities[a].St, &y = identities[b].St;
            if (x.st_dev != y.st_dev || x.st_ino != y.st_ino || IsNullDevice(x)) continue;
            const std::string text =
                NameOf(*identities[a].Output) + " and " + NameOf(*identities[b].Output) + " are the same file";
            undo();
            return text;
        }

    for (TOpened& o : opened) {
        // A second sweep writing the same file would interleave its rows with ours. Only regular
        // files are locked: any number of sweeps may write /dev/null, a pipe or a terminal at
        // once. File systems without locks are written unlocked.
        struct stat st, named;
        if (fstat(o.Fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (flock(o.Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            o.Foreign = true;
            const std::string text = NameOf(*o.Output) + " is being written by another process";
            undo();
            return text;
        }
        // The name may have been given to another file between the open and the lock (a sweep
        // that wrote it and renamed it away): the file locked must be the one named.
        if (stat(o.Output->Path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
            o.Foreign = true;
            const std::string text = NameOf(*o.Output) + " was replaced by another file while it was opened";
            undo();
            return text;
        }
    }
    for (const TOpened& o : opened) {
        struct stat st;
        if (fstat(o.Fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(o.Fd, 0) != 0) {
            const std::string reason = std::strerror(errno);
            undo();
            return "cannot truncate the " + o.Output->What + " '" + o.Output->Path + "': " + reason;
        }
    }
    for (const TOpened& o : opened) {
        o.Output->File = fdopen(o.Fd, "wb");
        o.Output->Owned = true;
    }
    for (TOutputFile* f : files)
        if (f->Path == "-") f->File = stdout;
    return std::nullopt;
}

bool WriteText(std::FILE* file, const std::string& text, TWriteFailure& failure) {
    if (!file || text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size()) return true;
    if (!failure.File) failure = {file, errno};
    return false;
}

std::string WriteFailureText(const std::vector<TOutputFile*>& files, const TWriteFailure& failure) {
    for (const TOutputFile* f : files)
        if (f->File == failure.File) return "cannot write " + NameOf(*f) + ": " + std::strerror(failure.Error);
    return std::string("cannot write an output file: ") + std::strerror(failure.Error);
}

bool CutToWholeLines(std::FILE* file) {
    if (std::fflush(file) != 0) __fpurge(file);
    struct stat st;
    const int fd = fileno(file);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The file was opened for writing only: its end is read through a descriptor of its own.
    const int reader = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) return false;
    char buf[4096];
    off_t cut = 0;
    for (off_t end = st.st_size; end > 0 && cut == 0;) {
        const off_t from = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
        const ssize_t n = pread(reader, buf, static_cast<std::size_t>(end - from), from);
        if (n != end - from) {
            close(reader);
            return false;
        }
        for (ssize_t i = n; i > 0 && cut == 0; --i)
            if (buf[i - 1] == '\n') cut = from + i;
        end = from;
    }
    close(reader);
    return cut == st.st_size || ftruncate(fd, cut) == 0;
}

std::optional<std::string> CloseOutputFiles(const std::vector<TOutputFile*>& files) {
    std::optional<std::string> text;
    for (TOutputFile* f : files) {
        if (!f->File) continue;
        bool ok = std::fflush(f->File) == 0 && !std::ferror(f->File);
        int error = errno;
        if (f->Owned && std::fclose(f->File) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok && !text) text = "cannot write " + NameOf(*f) + ": " + std::strerror(error);
        f->File = nullptr;
        f->Owned = false;
    }
    return text;
}

}  // namespace quorvath
