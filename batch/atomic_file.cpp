// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
#include "batch/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvath {

namespace {

// The mode a plain create would give: 0666 less the umask (mkstemp makes 0600).
mode_t CreateMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The body of WriteFilesAtomically: `temps` holds the temporary files made, for the caller to
// remove should memory run out on the way.
std::optional<std::string> WriteFilesInto(const std::vector<TFileContents>& files, std::vector<std::string>& temps) {
    auto removeTemps = [&temps] {
        for (const std::string& t : temps) unlink(t.c_str());
    };
    auto fail = [&removeTemps](const std::string& path, int error) {
        removeTemps();
        return "cannot write '" + path + "': " + std::strerror(error);
    };
    for (const TFileContents& f : files) {
        const std::size_t slash = f.Path.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : f.Path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? f.Path : f.Path.substr(slash + 1);
        std::string temp = folder + "." + name + ".XXXXXX";
        const int fd = mkstemp(temp.data());
        if (fd < 0) return fail(f.Path, errno);
        temps.push_back(temp);
        errno = 0;
        if (fchmod(fd, CreateMode()) != 0 || !WriteAll(fd, f.Bytes)) {
            const int error = errno ? errno : EIO;
            close(fd);
            return fail(f.Path, error);
        }
        if (close(fd) != 0) return fail(f.Path, errno);
    }
    // A folder in the way would stop its rename halfway through the set: found before any rename.
    for (const TFileContents& f : files) {
        struct stat st;
        if (stat(f.Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(f.Path, EISDIR);
    }
    // Renaming within a folder takes no space: once every byte is down, this does not fail on a
    // full disk.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (rename(temps[i].c_str(), files[i].Path.c_str()) != 0) {
            const int error = errno;
            temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
            return fail(files[i].Path, error);
        }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes) {
    return WriteFilesAtomically({{path, bytes}});
}

std::optional<std::string> WriteFilesAtomically(const std::vector<TFileContents>& files) {
    std::vector<std::string> temps;
    temps.reserve(files.size());
    try {
        return WriteFilesInto(files, temps);
    } catch (...) {  // memory that ran out: no temporary file is left either
        for (const std::string& t : temps) unlink(t.c_str());
        throw;
    }
}

}  // namespace quorvath
