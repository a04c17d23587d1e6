// Running the peers as processes, batched as xargs batches, timed and checked, as table rows.
#include "bench/BenchPeers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The spawned tools get this process's environment as it stands, through posix_spawnp's last
// argument.
extern char** environ;

namespace {

// Files per sub-folder under Folder batching. A file list of this many or fewer runs in the data
// folder itself, with nothing moved.
constexpr size_t kFolderFiles = 1000;

// xargs' default command buffer: a batch's arguments stay within this many bytes.
constexpr size_t kArgBytes = 128 * 1024;

// One peer run's totals. Both times count from the same start, so onDisk is seconds plus the
// syncfs after it. processes counts every batch tried, and failures counts those whose status was
// not 0, including -1 for a spawn that failed.
struct SpawnResult {
    double seconds = 0;
    double onDisk = 0; // until a syncfs after the last process has returned
    int processes = 0;
    int failures = 0; // processes that exited with a status other than 0
};

// Builds the exec-style array of pointers into each string of args, ending in nullptr. The
// pointers stay valid only while args lives unchanged, and the const_cast only matches
// posix_spawnp's char* const[] parameter.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Splits the files into batches by the peer's batching and runs them one process after another,
// timing the loop from a single start. The folder moves before and after lie outside that span,
// and the sync at the start keeps their pending write-back out of it too.
SpawnResult runPeer(const Peer& peer, const std::string& dir, const Names& files) {
    std::vector<Names> batches;
    std::vector<std::string> folders; // where each batch runs
    if (peer.batching == Peer::Folder) {
        // kid3-cli's time also grows faster than the folder: it gets sub-folders of 1,000 files,
        // made before the clock starts and emptied back after it stops.
        for (size_t i = 0; i < files.size(); i += kFolderFiles) {
            // Takes names i up to i + 1,000, cut short at the end: 2,500 files give parts of
            // 1,000, 1,000 and 500 at i = 0, 1,000 and 2,000.
            const Names part(files.begin() + long(i),
                             files.begin() + long(std::min(files.size(), i + kFolderFiles)));
            // For those 2,500 files the sub-folders are part0, part1 and part2 inside dir.
            const std::string sub =
                files.size() <= kFolderFiles ? dir : dir + "/part" + std::to_string(i / kFolderFiles);
            // A name that cannot be moved ends the run, since its batch would otherwise run
            // without it.
            if (sub != dir) {
                ::mkdir(sub.c_str(), 0755);
                for (const std::string& f : part)
                    if (::rename((dir + '/' + f).c_str(), (sub + '/' + f).c_str()) != 0)
                        die("moving files into a sub-folder");
            }
            // batches and folders grow in step, so folders[i] is batch i's working folder. The
            // other modes leave folders empty and run every batch in dir.
            batches.push_back(part);
            folders.push_back(sub);
        }
    } else if (peer.batching == Peer::WholeFolder) {
        // One process gets every name, however long its command line gets.
        batches.push_back(files);
    } else if (peer.batching == Peer::PerFile) {
        // One process per name: n files make n processes.
        for (const std::string& f : files)
            batches.push_back({f});
    } else {
        // Xargs batching packs names in order into the current batch until one more would not fit.
        Names batch;
        size_t bytes = 0;
        for (const std::string& f : files) {
            // Sized on what one more file adds to the command line, per-file commands included.
            size_t add = 0;
            // The difference between the two command lines is the cost of one more name, with each
            // string counted with its terminating zero. A peer that puts only the name adds
            // f.size() + 1; one that puts an option before each name adds that option's bytes too.
            for (const std::string& a : peer.argv({f, f}))
                add += a.size() + 1;
            for (const std::string& a : peer.argv({f}))
                add -= a.size() + 1;
            // Closes the batch before the name that would pass kArgBytes, or once it holds
            // maxPerProcess names. An empty batch is never closed, so one name always goes in,
            // even when it alone is over the limit. bytes counts only what the names add, not the
            // command's fixed words.
            if (!batch.empty() && (bytes + add > kArgBytes ||
                                   (peer.maxPerProcess > 0 && int(batch.size()) >= peer.maxPerProcess))) {
                batches.push_back(batch);
                batch.clear();
                bytes = 0;
            }
            batch.push_back(f);
            bytes += add;
        }
        // Keeps the last, partly filled batch. An empty file list gives no batch and so no
        // process.
        if (!batch.empty())
            batches.push_back(batch);
    }
    SpawnResult r;
    ::sync();
    const auto start = Clock::now();
    for (size_t i = 0; i < batches.size(); ++i) {
        // A batch that cannot be started returns -1 and counts as a failure, like a non-zero exit.
        const int status = spawnAndWait(peer.argv(batches[i]), folders.empty() ? dir : folders[i]);
        ++r.processes;
        if (status != 0)
            ++r.failures;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // syncData flushes the file system holding this process's current folder, still within the
    // same timed span.
    syncData();
    r.onDisk = std::chrono::duration<double>(Clock::now() - start).count();
    // Everything back where it was, under whatever names the tool gave it.
    for (const std::string& sub : folders) {
        // A file list of 1,000 files or fewer holds dir itself, which is neither emptied nor
        // removed.
        if (sub == dir)
            continue;
        DIR* d = ::opendir(sub.c_str());
        while (const dirent* e = d ? ::readdir(d) : nullptr)
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::rename((sub + '/' + e->d_name).c_str(), (dir + '/' + e->d_name).c_str());
        if (d)
            ::closedir(d);
        ::rmdir(sub.c_str());
    }
    return r;
}

} // namespace

// Discards all three standard streams, so a tool that reads input gets end of file at once and
// nothing it prints mixes with the tables. The chdir happens in the child only, through glibc's
// non-portable file action, so this process's own current folder is unchanged.
int spawnAndWait(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<char*> argv = argvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The actions are needed only while the child is set up, so they are freed whether or not the
    // spawn worked.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // Waits again when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by signal 9 gives 128 + 9 = 137, the number a shell reports.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// VmHWM belongs to the program's own memory map; wait4's ru_maxrss would also count this large
// process, whose peak a spawned child inherits across exec.
int spawnSampled(const std::vector<std::string>& args, long& peakKiB) {
    std::vector<char*> argv = argvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only output is discarded here: standard input stays this process's own, and the child runs
    // in this process's current folder.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    // The child's status file under /proc is read by path while the child runs.
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    peakKiB = 0;
    int wstatus = 0;
    for (;;) {
        // Polls without blocking: each round reaps the child if it has ended, otherwise reads its
        // VmHWM and sleeps 500 microseconds. Keeping the maximum matters because a read that fails
        // gives 0.
        const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        // A wait error other than an interrupt gives -1, with the peak sampled so far left in
        // peakKiB.
        if (done < 0 && errno != EINTR)
            return -1;
        peakKiB = std::max(peakKiB, vmHwmKiB(status));
        ::usleep(500);
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// The tool's name is the first word of a command built for a placeholder file name. A tool not
// found gives one row with seconds 0, which printTask shows as dashes and the note. Otherwise
// prepare runs, then the one timed run, then the check on the data the tool left.
std::vector<Row> peerRows(const Peer& peer, const std::string& dir, const Names& files,
                          const std::function<void()>& prepare) {
    Row row = measured(peer.who, peer.how, int(files.size()), 0, 1);
    const std::string tool = peer.argv({"x"}).front();
    if (!onPath(tool.c_str())) {
        row.note = "not installed: skipped";
        return {row};
    }
    if (prepare)
        prepare();
    say("  %s ...", peer.who.c_str());
    const SpawnResult r = runPeer(peer, dir, files);
    row.seconds = r.seconds;
    char buf[96];
    // Gives "1 process" or, for example, "12 processes".
    std::snprintf(buf, sizeof buf, "%d process%s", r.processes, r.processes == 1 ? "" : "es");
    row.note = buf;
    if (r.failures > 0)
        row.note += ", " + std::to_string(r.failures) + " exited non-zero";
    const std::string problem = peer.check ? peer.check() : std::string();
    if (!problem.empty()) {
        row.note += "; NOT DONE: " + problem;
        row.seconds = -row.seconds; // shown, but never counted as faster
    }
    // synced() keeps a failed check's minus sign on the second row too.
    return {row, synced(row, r.onDisk)};
}

// Runs prepare and the whole peer `runs` times and reports the medians. processes keeps the last
// run's count, failures adds up over every run, and the check runs once, after the last run.
std::vector<Row> repeatedRows(const Peer& peer, const std::string& dir, const Names& files,
                              const std::function<void()>& prepare, int runs) {
    Row row = measured(peer.who, peer.how, int(files.size()), 0, runs);
    const std::string tool = peer.argv({"x"}).front();
    if (!onPath(tool.c_str())) {
        row.note = "not built: skipped";
        return {row};
    }
    std::vector<double> seconds, onDisk;
    int processes = 0, failures = 0;
    for (int run = 0; run < runs; ++run) {
        if (prepare)
            prepare();
        const SpawnResult r = runPeer(peer, dir, files);
        seconds.push_back(r.seconds);
        onDisk.push_back(r.onDisk);
        processes = r.processes;
        failures += r.failures;
        say("  %s run %d: %.3f s, %.3f s until on disk", peer.who.c_str(), run + 1, r.seconds, r.onDisk);
    }
    // With runs = 5 this is the third-fastest run. The on-disk median is taken over its own times,
    // so the two rows may come from different runs.
    row.seconds = median(seconds);
    row.note = std::to_string(processes) + (processes == 1 ? " process" : " processes");
    if (failures > 0)
        row.note += ", " + std::to_string(failures) + " exited non-zero";
    const std::string problem = peer.check ? peer.check() : std::string();
    if (!problem.empty()) {
        row.note += "; NOT DONE: " + problem;
        row.seconds = -row.seconds;
    }
    return {row, synced(row, median(onDisk))};
}

std::string morwickCli() {
    return MORWICK_CLI;
}

// Returns the first row of peerRows. The run still includes the syncfs, whose row is dropped.
Row peerRow(const Peer& peer, const std::string& dir, const Names& files,
            const std::function<void()>& prepare) {
    return peerRows(peer, dir, files, prepare).front();
}

// a is taken by value, so the caller's fixed words are extended here and returned with the names
// after them.
std::vector<std::string> concat(std::vector<std::string> a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fixed options come first and the batch's names after, so xargs-style batching can add names
// at the end.
Peer mid3v2Tagger(std::function<std::string()> check) {
    return {"mid3v2", "artist, album, year, comment, genre; xargs",
            [](const Names& f) {
                return concat({"mid3v2", "-a", "Other Band", "-A", "First Album", "-y", "2004", "-c",
                               "a comment", "-g", "Rock"},
                              f);
            },
            Peer::Xargs, std::move(check)};
}

// Puts the tool and its setup commands before the caller's and "." last, so it acts on the current
// folder, which spawnAndWait sets to the batch's folder.
std::vector<std::string> kid3Folder(std::vector<std::string> args) {
    // Its commands give up after three seconds by default, too short for thousands of files.
    args.insert(args.begin(), {"kid3-cli", "-c", "timeout off", "-c", "select all"});
    args.push_back(".");
    return args;
}
