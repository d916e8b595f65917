// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quorvath developers
// libFuzzer harness of the merge reader: any bytes as the one shard of a small sweep
// (--seeds 1-3 --turns 2 --g 1,2), merged into --out and into --summary. A file that is not the
// sweep's must be refused with a message; none may crash or hang the merge.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch/merge.h"

using namespace quorvath;

namespace {

struct TFixture {
    int Fd = memfd_create("shard", 0);
    std::string Shard = "/proc/self/fd/" + std::to_string(Fd);
    std::string Dir;
    std::FILE* Messages = std::fopen("/dev/null", "w");

    // The merged files go to a folder in the working folder, which run_fuzz.sh makes and removes.
    TFixture() {
        char dir[] = "merge_fuzz.XXXXXX";
        Dir = mkdtemp(dir);
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

void Merge(const char* kind, const std::string& target) {
    TFixture& f = Fixture();
    TBatchOptions opt;
    const std::vector<std::string> args = {"--seeds", "1-3", "--turns", "2", "--g", "1,2", "--merge", f.Shard,
                                           kind,      target};
    if (ParseBatchOptions(args, opt)) std::abort();  // the harness's own options must be good
    MergeShards(opt, f.Messages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFixture& f = Fixture();
    if (ftruncate(f.Fd, 0) != 0 || pwrite(f.Fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    Merge("--out", f.Dir + "/out.csv");
    Merge("--summary", f.Dir + "/summary.csv");
    return 0;
}
