// SPDX-License-Identifier: GPL-3.0-or-later
#include "charts/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvath {

namespace {

// The mode a plain create would give: 0666 less the umask (mkstemp makes 0600).
mode_t CreateMode() {
    // The umask can only be read by setting it, so it is set to 0 and put back at once; a umask of
    // 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from `done`; an interrupted
        // call is tried again.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file lies beside the target, so the rename stays on one filesystem:
    // "out/a.png" gives "out/.a.png.XXXXXX".
    std::string temp = folder + "." + name + ".XXXXXX";
    auto fail = [&path](int error) { return "cannot write '" + path + "': " + std::strerror(error); };

    const int fd = mkstemp(temp.data());
    if (fd < 0) return fail(errno);
    // Cleared so that a write of zero bytes, which sets no errno, is reported as EIO.
    errno = 0;
    if (fchmod(fd, CreateMode()) != 0 || !WriteAll(fd, bytes)) {
        const int error = errno ? errno : EIO;
        close(fd);
        unlink(temp.c_str());
        return fail(error);
    }
    // The close is checked before the rename, so an error it reports leaves the old file in place.
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return fail(error);
    }
    return std::nullopt;
}

}  // namespace quorvath
