// Reading and writing files for every command: nothing a user owns is
// overwritten unasked or left half-written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/files.h"

namespace drift {

namespace {

std::string failure(const std::string &path, int err) { return path + ": " + strerror(err); }

// write may take fewer bytes than offered, so the loop drops what was taken and offers the rest; a
// call that a signal interrupted is simply repeated. On false, errno is still the one write set,
// and the caller reads it from there.
bool writeall(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

// lstat looks at a symbolic link itself, not at what it points to. A link therefore counts as an
// existing file even when it dangles, and force does not get past it, because it is no regular
// file. Only ENOENT means the name is free; another error, such as a folder that may not be
// searched, is reported.
std::string checktargets(const std::vector<std::string> &paths, bool force) {
    for (size_t i = 0; i < paths.size(); i++) {
        const std::string &path = paths[i];
        for (size_t k = 0; k < i; k++)
            if (paths[k] == path) return path + ": named twice among the files to write";
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) {
            if (!force) return path + ": already exists (use --force to replace it)";
            if (S_ISDIR(st.st_mode)) return path + ": is a directory";
            if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
        } else if (errno != ENOENT) {
            return failure(path, errno);
        }
    }
    return "";
}

int besidefile(const std::string &path, std::string &made) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "out/pic.DEB" the pattern is "out/.pic.DEB.XXXXXX". Staying in the same directory lets
    // the later link or rename work within one filesystem.
    std::string temp = dir + "." + base + ".XXXXXX";
    // mkstemp writes the chosen letters over the X's, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    made = name.data();
    // mkstemp makes the file 0600; give it what a plain create would
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one goes straight back.
    umask(mask);
    // With a mask of 022 this gives 0644.
    fchmod(fd, 0666 & ~mask);
    return fd;
}

namespace {

// Writes bytes to a new temporary file beside path; its name, or empty
// with the message in error.
std::string temporary(const std::string &path, std::string_view bytes, std::string &error) {
    std::string name;
    int fd = besidefile(path, name);
    if (fd < 0) {
        error = failure(path, errno);
        return "";
    }
    // The bytes are synced before the file gets its final name, so that a crash after the rename
    // does not leave that name on an empty or partial file.
    bool ok = writeall(fd, bytes) && fsync(fd) == 0;
    // Saved here because the close and unlink below may change errno.
    int err = errno;
    // close can still report a failed write. Its error counts only when nothing failed earlier, so
    // the message names the first cause.
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) return name;
    unlink(name.c_str());
    error = failure(path, err);
    return "";
}

} // namespace

std::string writefiles(const std::vector<target> &files, bool force) {
    std::vector<std::string> paths;
    for (const target &t : files) paths.push_back(t.path);
    std::string error = checktargets(paths, force);
    if (!error.empty()) return error;

    std::vector<std::string> temps;
    for (const target &t : files) {
        std::string name = temporary(t.path, t.bytes, error);
        if (name.empty()) {
            // The file that failed has already been removed by temporary, so only the finished
            // ones are left to clear.
            for (const std::string &done : temps) unlink(done.c_str());
            return error;
        }
        temps.push_back(name);
    }

    // Renamed one by one; should one fail, the ones before it are undone:
    // a new file removed, a replaced one put back from its second name.
    struct placed {
        std::string path, old;
    };
    std::vector<placed> done;
    auto undo = [&]() {
        for (auto p = done.rbegin(); p != done.rend(); ++p) {
            if (p->old.empty()) unlink(p->path.c_str());
            else rename(p->old.c_str(), p->path.c_str());
        }
    };
    for (size_t i = 0; i < files.size(); i++) {
        const std::string &path = files[i].path;
        std::string old;
        int err = 0;
        // link fails with EEXIST when the name is taken, where rename would silently replace the
        // file.
        if (!force) {
            // link, not rename: another writer may have taken the name since
            if (link(temps[i].c_str(), path.c_str()) != 0) err = errno;
            else unlink(temps[i].c_str());
        } else {
            struct stat st;
            if (lstat(path.c_str(), &st) == 0) {
                // The old file gets a second name instead of being moved away, so path names a
                // whole file at every moment, first the old one and then the new.
                old = temps[i] + ".old";
                // without hard links there is nothing to put back
                if (link(path.c_str(), old.c_str()) != 0) old.clear();
            }
            if (rename(temps[i].c_str(), path.c_str()) != 0) {
                err = errno;
                // path still holds the old file here, and undo does not know of this entry, so its
                // second name is dropped on the spot.
                if (!old.empty()) unlink(old.c_str());
            }
        }
        if (err) {
            undo();
            // Temporary files before i have already become their targets; i and those after it
            // still have their temporary names.
            for (size_t k = i; k < temps.size(); k++) unlink(temps[k].c_str());
            return err == EEXIST ? path + ": already exists (use --force to replace it)" : failure(path, err);
        }
        // Recorded only after success, so undo never touches the file that failed.
        done.push_back({path, old});
    }
    // The second names are kept until the last file is in place, since a failure at any earlier
    // point still needs them.
    for (const placed &p : done)
        if (!p.old.empty()) unlink(p.old.c_str());
    return "";
}

std::string writefile(const std::string &path, std::string_view bytes, bool force) {
    return writefiles({{path, std::string(bytes)}}, force);
}

void listwritten(const std::vector<target> &files, bool quiet) {
    if (quiet) return;
    for (const target &t : files) printf("%s\n", t.path.c_str());
    fflush(stdout);
}

bool readfile(const std::string &path, std::string &bytes, std::string &error, size_t limit) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang before the check
    // below could refuse it.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = failure(path, errno);
        return false;
    }
    struct stat st;
    // Asked of the open descriptor and not of the path, so the file checked is the one that is
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        close(fd);
        return false;
    }
    bytes.clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failure(path, errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        // Counted on the bytes that really arrive, so a file that grows meanwhile is caught too.
        // Exactly limit bytes still pass.
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            error = path + ": larger than " + std::to_string(limit >> 20) + " MB";
            close(fd);
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

} // namespace drift
