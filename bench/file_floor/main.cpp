// brindle-bench-file-floor: the least time two threads can take to make many tiny files the way
// brindle-unzip makes them, with nothing else to do: no archive to read, nothing to decode or
// check. Run by hand, never by CI, against brindle-unzip and unzip on the same folder layout:
//   brindle-bench-file-floor FOLDER [FILES] [THREADS]
// Makes FILES files (default 32,767) of 0-199 bytes in 64 folders under FOLDER, entry i in folder
// i % 64, on THREADS threads (default 2) taking every other file. Each file costs the same five
// system calls as in an extraction: an unnamed file made in its folder (O_TMPFILE), one write,
// its time set, linked under its name, closed. Exit status 0, or 1 when a call fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int folder_count = 64;
constexpr int largest_file = 200;

std::atomic<bool> failed{ false };

// Names the unnamed file: by its descriptor where that is allowed (CAP_DAC_READ_SEARCH), else
// through /proc, as the extraction does.
bool link_file(int fd, int folder, const char* name)
{
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) {
        return true;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

void make_files(const std::array<int, folder_count>& folders, int first, int count, int step)
{
    const std::string data(largest_file, 'x');
    const timespec times[2] = { { 1715947200, 0 }, { 1715947200, 0 } };
    char name[32];
    for (int i = first; i < count && !failed; i += step) {
        const int folder = folders[size_t(i % folder_count)];
        const auto size = ssize_t((i * 7) % largest_file);
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, data.data(), size_t(size)) != size || ::futimens(fd, times) != 0
            || !link_file(fd, folder, name)) {
            std::perror(name);
            failed = true;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: brindle-bench-file-floor FOLDER [FILES] [THREADS]\n");
        return 1;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 32767;
    const int thread_count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    ::mkdir(argv[1], 0755);
    const int root = ::open(argv[1], O_DIRECTORY | O_CLOEXEC);
    std::array<int, folder_count> folders{};
    for (int i = 0; i < folder_count; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "d%02d", i);
        ::mkdirat(root, name, 0755);
        folders[size_t(i)] = ::openat(root, name, O_DIRECTORY | O_CLOEXEC);
        if (folders[size_t(i)] < 0) {
            std::perror(name);
            return 1;
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back(make_files, std::cref(folders), t, count, thread_count);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return failed ? 1 : 0;
}
