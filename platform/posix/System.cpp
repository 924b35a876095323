// Process, environment and error-code primitives on Linux.
#include "platform/System.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/random.h>
#include <malloc.h>
#include <unistd.h>

namespace Platform {

// Copies whatever text strerror_r returns; the result is empty only if that pointer is null.
std::string SystemErrorText(int code)
{
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

int LastErrorCode()
{
    return errno;
}

std::string RunningProgramFile()
{
    char buffer[PATH_MAX] = {};
    // readlink does not add a terminator, so one byte stays free and the returned length is used.
    // A name that fills the buffer is cut to PATH_MAX - 1 bytes, and a failure gives an empty
    // string.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

void TerminateProcessNow(int exitCode)
{
    // _exit ends the process at once: no atexit handlers run, no static destructors run, and stdio
    // buffers are not flushed.
    _exit(exitCode);
}

namespace {

// The values of /proc/meminfo in bytes, by key ("MemTotal").
bool MeminfoValues(const char *firstKey, std::uint64_t &first, const char *secondKey, std::uint64_t &second)
{
    // A line such as "MemTotal:  16384 kB" gives 16384 * 1024 = 16777216 bytes. The result is true
    // when the two keys together matched exactly two lines; a key that never appears leaves its
    // output untouched.
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    int found = 0;
    while (std::getline(meminfo, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        const std::uint64_t bytes = std::strtoull(line.c_str() + colon + 1, nullptr, 10) * 1024;
        if (key == firstKey) {
            first = bytes;
            ++found;
        } else if (key == secondKey) {
            second = bytes;
            ++found;
        }
    }
    return found == 2;
}

} // namespace

// Fixing M_MMAP_THRESHOLD at 1 MiB makes glibc serve each allocation of at least that size with
// its own mapping, which goes back to the system on free. Setting it also stops glibc from moving
// the threshold by itself.
void ReturnLargeBlocksWhenFreed()
{
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

bool PhysicalMemory(std::uint64_t &available, std::uint64_t &total)
{
    return MeminfoValues("MemAvailable", available, "MemTotal", total);
}

// localtime_r counts years from 1900, months from 0 and days of the year from 0. They become a
// calendar year, month 1 to 12 and day 1 to 366, while dayOfWeek keeps 0 for Sunday.
bool LocalTimeOf(std::int64_t unixSeconds, TLocalTime &result)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (!localtime_r(&t, &parts)) return false;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.dayOfWeek = parts.tm_wday;
    result.dayOfYear = parts.tm_yday + 1;
    return true;
}

std::int64_t UnixTimeMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace Platform

namespace Platform {

std::int64_t TickCountMilliseconds()
{
    // CLOCK_MONOTONIC is not moved by changes of the wall clock, so differences measure elapsed
    // time. For example, 2 s and 500000000 ns give 2500.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// getrandom may return fewer bytes than asked or be interrupted, so the loop advances by what came
// and retries on EINTR. With flags 0 it blocks until the kernel pool is ready.
bool CryptographicRandom(void *buffer, std::size_t size)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace Platform

namespace Platform {

bool SwapMemory(std::uint64_t &free, std::uint64_t &total)
{
    return MeminfoValues("SwapFree", free, "SwapTotal", total);
}

} // namespace Platform

namespace Platform {

std::string CurrentDirectory()
{
    // getcwd fails when the path does not fit PATH_MAX bytes or the folder is gone, and the result
    // is then empty.
    char buffer[PATH_MAX] = {};
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

} // namespace Platform
