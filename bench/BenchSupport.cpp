// The benchmarks' timing, file and /proc helpers, and the printing of tables and the summary.
#include "bench/BenchSupport.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Small helpers

void die(const char* what) {
    // std::exit flushes stdout, so the tables printed before the failure are kept.
    std::fprintf(stderr, "bench_suite: %s\n", what);
    std::exit(1);
}

// Adds the newline itself, so callers' formats carry none.
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// Sorts its own copy, so the caller's order is kept. For an even count it takes the upper of the
// two middle values: {4, 1, 3, 2} sorts to {1, 2, 3, 4}, and index 2 gives 3. The vector must not
// be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// RUSAGE_SELF counts this process's threads but not its children, so the tools it spawns add
// nothing.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // 2 seconds and 500,000 microseconds give 2.5.
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The sync comes before both readings, so neither the clock nor the CPU span includes flushing
// earlier writes. Without cpu, cpuSeconds is never called.
double timed(const std::function<void()>& work, double* cpu) {
    ::sync(); // no write-back of the preparation pending while the clock runs
    const double cpuBefore = cpu ? cpuSeconds() : 0;
    const auto start = Clock::now();
    work();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (cpu)
        *cpu = cpuSeconds() - cpuBefore;
    return seconds;
}

void syncData() {
    // Opens ".", so what is flushed is the file system of this process's current folder, whichever
    // that is at the call. Failing to open or flush it ends the run.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0)
        die("syncfs");
    ::close(fd);
}

// Both times run from one start, so onDisk includes seconds: 0.40 s to return and 0.15 s more of
// syncfs give 0.40 and 0.55.
Durable timedDurable(const std::function<void()>& work) {
    Durable d;
    ::sync();
    const auto start = Clock::now();
    work();
    d.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    syncData();
    d.onDisk = std::chrono::duration<double>(Clock::now() - start).count();
    return d;
}

void alternate(int runs, const std::function<double()>& ours, const std::function<double()>& floor,
               std::vector<double>& oursTimes, std::vector<double>& floorTimes) {
    // Each round runs the floor first, then the other. The times are appended to whatever the
    // vectors already hold.
    for (int r = 0; r < runs; ++r) {
        floorTimes.push_back(floor());
        oursTimes.push_back(ours());
        say("  run %d: Morwick %.3f s, floor %.3f s", r + 1, oursTimes.back(), floorTimes.back());
    }
}

// An unreadable file and an empty one both give an empty array.
QByteArray readWhole(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const char* path, const QByteArray& content) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // One write must take the whole content. A short write, a failed open or a failed close all
    // count as failure and end the run with the path's error.
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size() ||
        ::close(fd) != 0) {
        std::perror(path);
        std::exit(1);
    }
}

void appendFile(const char* path, const QByteArray& content) {
    // Without O_CREAT, a missing file is a failure that ends the run.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size() ||
        ::close(fd) != 0) {
        std::perror(path);
        std::exit(1);
    }
}

QByteArray fileTail(const char* path, int n) {
    // The buffer is sized first and cleared unless exactly the last n bytes come back. A
    // 1,000-byte file with n = 128 is read from offset 872; a 100-byte file gives an empty array.
    QByteArray out(n, '\0');
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < n ||
        ::pread(fd, out.data(), size_t(n), st.st_size - n) != n)
        out.clear();
    if (fd >= 0)
        ::close(fd);
    return out;
}

int64_t fileSize(const char* path) {
    struct stat st {};
    // stat follows links, so a link's size is that of its target.
    return ::stat(path, &st) == 0 ? st.st_size : -1;
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

double freeGigabytes(const QString& dir) {
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(dir).constData(), &vfs) != 0)
        return 0;
    // Takes the blocks open to unprivileged users, times the fragment size, in decimal gigabytes.
    // A folder that cannot be queried gives 0, the same as a full disk.
    return double(vfs.f_bavail) * double(vfs.f_frsize) / 1e9;
}

bool onPath(const char* tool) {
    // A name with a slash is checked as it stands, not searched for.
    if (std::strchr(tool, '/'))
        return ::access(tool, X_OK) == 0;
    const QByteArray path = qgetenv("PATH");
    for (const QByteArray& dir : path.split(':')) {
        // Empty PATH entries are skipped, so the current folder is never searched through one.
        if (!dir.isEmpty() && ::access((dir + '/' + tool).constData(), X_OK) == 0)
            return true;
    }
    return false;
}

// Reads the number after the six-character "syscr:" label, and gives -1 when the file or the line
// is missing.
long readSyscalls() {
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLong();
    }
    return -1;
}

// Scans line by line for the VmHWM line; the space in the format also matches the tab after the
// label. A file without that line gives 0, as a missing file does.
long vmHwmKiB(const std::string& statusFile) {
    FILE* f = std::fopen(statusFile.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

// ---------------------------------------------------------------------------------------------
// Results

double TaskResult::floorRate(bool synced) const {
    // For synced rows, takes the first row whose name starts with "floor", is synced and has a
    // positive time, such as the floor's " + sync" copy. Otherwise, or when there is no such row,
    // takes the row marked isFloor: 10,000 files in 0.5 s give 20,000 files/s.
    if (synced)
        for (const Row& r : rows)
            if (r.who.rfind("floor", 0) == 0 && r.synced && r.seconds > 0)
                return r.files / r.seconds;
    for (const Row& r : rows)
        if (r.isFloor)
            return r.files / r.seconds;
    return 0;
}

// rfind(prefix, 0) == 0 tests that who starts with the prefix. With synced, a synced row is
// preferred; otherwise, or when none is synced, the first row with the prefix is returned.
const Row* TaskResult::morwick(bool synced) const {
    if (synced)
        for (const Row& r : rows)
            if (r.who.rfind("Morwick", 0) == 0 && r.synced)
                return &r;
    for (const Row& r : rows)
        if (r.who.rfind("Morwick", 0) == 0)
            return &r;
    return nullptr;
}

// note, onDisk and synced keep their defaults; the callers fill them in.
Row measured(std::string who, std::string how, int files, double seconds, int runs, bool isFloor) {
    Row r;
    r.who = std::move(who);
    r.how = std::move(how);
    r.files = files;
    r.seconds = seconds;
    r.runs = runs;
    r.isFloor = isFloor;
    return r;
}

// The copy keeps the original's note and, for a failed check, its minus sign, whatever the sign of
// seconds. isFloor is cleared so floorRate(false) never takes the copy, while its who still starts
// with "floor" for floorRate(true).
Row synced(const Row& row, double seconds) {
    Row r = row;
    r.who += " + sync";
    r.how = "the same, then syncfs";
    r.seconds = row.seconds < 0 ? -std::abs(seconds) : seconds;
    r.isFloor = false;
    r.onDisk = r.synced = true;
    return r;
}

void addWithSync(std::vector<Row>& rows, const Row& row, const std::vector<double>& onDisk) {
    rows.push_back(row);
    rows.push_back(synced(row, median(onDisk)));
}

// who stays as it was, so morwick(true) finds the row without a " + sync" suffix, and it is
// compared with the synced floor.
Row syncedByItself(Row row) {
    row.how += "; syncs at its end";
    row.onDisk = row.synced = true;
    return row;
}

void addRenameRows(std::vector<Row>& rows, const std::string& command, int files,
                   const std::vector<double>& ours, const std::vector<double>& floor,
                   const std::vector<double>& floorOnDisk, int runs) {
    // Adds three rows in this order: the floor, the floor " + sync", then the window's command,
    // whose files/s is compared with the synced floor.
    addWithSync(rows, measured("floor", "renameat2 loop, new names known", files, median(floor), runs, true),
                floorOnDisk);
    rows.push_back(syncedByItself(
        measured("Morwick " + command, "main window, offscreen, all selected", files, median(ours), runs)));
}

void Report::add(const TaskResult& task) {
    // A copy is kept for the summary, which prints the table again.
    tasks.push_back(task);
    printTask(task, stdout);
}

void Report::setCheck(const std::string& key, const std::string& line) {
    // Only the first line that starts with key is replaced. A new key goes at the end, so lines
    // keep the order in which their keys first came.
    const auto same = std::find_if(checks.begin(), checks.end(),
                                   [&](const std::string& l) { return l.rfind(key, 0) == 0; });
    if (same != checks.end())
        *same = line;
    else
        checks.push_back(line);
}

// Rounds with %.0f, then puts a comma after each digit that has a multiple of three digits left
// after it. 12345.6 becomes "12346", and the comma goes after the 2, giving "12,346".
std::string grouped(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    std::string s = buf, out;
    const int n = int(s.size());
    for (int i = 0; i < n; ++i) {
        out += s[size_t(i)];
        if ((n - i - 1) % 3 == 0 && i != n - 1)
            out += ',';
    }
    return out;
}

// Each row's x floor is its files/s over the floor rate for its own synced flag. Rows with no
// positive time, such as skipped tools or failed checks, print dashes and their note. The names of
// rows timed until on disk are gathered for the closing line.
void printTask(const TaskResult& t, FILE* out) {
    std::fprintf(out, "\n%s\n", t.title.c_str());
    std::fprintf(out, "  %-34s %-44s %7s %9s %11s %8s\n", "program", "how", "files", "seconds", "files/s",
                 "x floor");
    std::string onDisk;
    for (const Row& r : t.rows) {
        const double floor = t.floorRate(r.synced);
        if (r.onDisk)
            onDisk += (onDisk.empty() ? "" : ", ") + r.who;
        const double rate = r.seconds > 0 ? r.files / r.seconds : 0;
        // Stays "-" when there is no floor rate or the row has no rate.
        char ratio[32] = "-";
        if (floor > 0 && rate > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", rate / floor);
        const std::string how = r.how + (r.runs > 1 ? ", median of " + std::to_string(r.runs) : "");
        if (r.seconds > 0)
            std::fprintf(out, "  %-34s %-44s %7d %9.3f %11s %8s%s%s\n", r.who.c_str(), how.c_str(), r.files,
                         r.seconds, grouped(rate).c_str(), ratio, r.note.empty() ? "" : "  ", r.note.c_str());
        else
            std::fprintf(out, "  %-34s %-44s %7s %9s %11s %8s  %s\n", r.who.c_str(), how.c_str(), "-", "-",
                         "-", "-", r.note.c_str());
    }
    // Which rows wait for the disk; the others stop when the program returns, its data still
    // in the page cache for the kernel to write back later.
    if (!onDisk.empty())
        std::fprintf(out, "  until on disk: %s; the other rows until the program returns%s\n", onDisk.c_str(),
                     t.floorRate(true) != t.floorRate()
                         ? " (x floor of a row until on disk is over floor + sync; Morwick's commands sync "
                           "before they return, so its row is one)"
                         : "");
    std::fflush(out);
}

double scaleRatio(const ScaleResult::Task& t) {
    const size_t n = t.microsPerFile.size();
    return n >= 2 && t.microsPerFile[n - 1] > 0 && t.microsPerFile[n - 2] > 0
               ? t.microsPerFile[n - 1] / t.microsPerFile[n - 2]
               : 0;
}

// Nothing is printed when no sizes were measured. The header's last column names the two sizes
// compared, as "100,000/10,000", and is blank with fewer than two sizes.
void printScale(const ScaleResult& s, FILE* out) {
    if (s.files.empty())
        return;
    std::fprintf(
        out, "\nscale: microseconds per file as the folder grows (files of %d bytes, median of %d runs)\n",
        s.fileBytes, s.runs);
    char last[64] = "";
    if (s.files.size() >= 2)
        std::snprintf(last, sizeof last, "%s/%s", grouped(s.files.back()).c_str(),
                      grouped(s.files[s.files.size() - 2]).c_str());
    std::fprintf(out, "  %-24s %-40s", "program", "how");
    for (int n : s.files)
        std::fprintf(out, " %10s", grouped(n).c_str());
    std::fprintf(out, " %15s\n", last);
    for (const ScaleResult::Task& t : s.tasks) {
        std::fprintf(out, "  %-24s %-40s", t.who.c_str(), t.how.c_str());
        for (double us : t.microsPerFile) {
            char cell[32] = "-";
            if (us > 0)
                std::snprintf(cell, sizeof cell, "%.1f", us);
            std::fprintf(out, " %10s", cell);
        }
        const double ratio = scaleRatio(t);
        char cell[32] = "-";
        if (ratio > 0)
            std::snprintf(cell, sizeof cell, "%.2f", ratio);
        std::fprintf(out, " %15s\n", cell);
    }
    // The 65 columns are the 24, the space and the 40 of a task row's name and how, so each memory
    // cell sits under its folder size.
    const auto memoryRow = [&](const char* what, const std::vector<long>& kib) {
        std::fprintf(out, "  %-65s", what);
        for (long k : kib) {
            char cell[32] = "-";
            if (k > 0)
                std::snprintf(cell, sizeof cell, "%.1f MB", k / 1024.0);
            std::fprintf(out, " %10s", cell);
        }
        std::fprintf(out, "\n");
    };
    std::fprintf(out, "  the window's memory, in a process of its own:\n");
    memoryRow("    window alone (VmRSS)", s.idleKiB);
    memoryRow("    folder open, until painted (VmRSS)", s.openKiB);
    memoryRow("    peak until then (VmHWM)", s.openPeakKiB);
    memoryRow("    peak after Tag files over the folder (VmHWM)", s.tagPeakKiB);
    if (!s.note.empty())
        std::fprintf(out, "  %s\n", s.note.c_str());
    std::fflush(out);
}

// Prints every task's table again after the banner, then the scale section, the memory lines and
// the check lines.
void printSummary(const Report& report) {
    std::printf("\n==================== summary ====================\n");
    for (const TaskResult& t : report.tasks)
        printTask(t, stdout);
    printScale(report.scale, stdout);
    std::printf("\n");
    for (const std::string& line : report.memory)
        std::printf("%s\n", line.c_str());
    std::printf("\nchecks (the window's batch loop must not act per deselected entry)\n");
    for (const std::string& line : report.checks)
        std::printf("  %s\n", line.c_str());
}
