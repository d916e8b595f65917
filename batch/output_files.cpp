#include "batch/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvath {

std::optional<std::string> OpenOutputFiles(const std::vector<TOutputFile*>& files) {
    struct TOpened {
        TOutputFile* Output;
        int Fd;
        bool Created;
    };
    std::vector<TOpened> opened;
    auto undo = [&opened] {
        for (const TOpened& o : opened) {
            close(o.Fd);
            if (o.Created) unlink(o.Output->Path.c_str());
        }
    };
    for (TOutputFile* f : files) {
        if (f->Path.empty() || f->Path == "-") continue;
        bool created = true;
        int fd = open(f->Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = open(f->Path.c_str(), O_WRONLY | O_CLOEXEC);
        }
        if (fd < 0) {
            const std::string reason = std::strerror(errno);
            undo();
            return "cannot create the " + f->What + " '" + f->Path + "': " + reason;
        }
        opened.push_back({f, fd, created});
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

bool CloseOutputFiles(const std::vector<TOutputFile*>& files) {
    bool ok = true;
    for (TOutputFile* f : files) {
        if (!f->File) continue;
        ok = std::fflush(f->File) == 0 && !std::ferror(f->File) && ok;
        if (f->Owned) ok = std::fclose(f->File) == 0 && ok;
        f->File = nullptr;
        f->Owned = false;
    }
    return ok;
}

}  // namespace quorvath
