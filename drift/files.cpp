// Reading and writing files for every command: nothing a user owns is
// overwritten unasked or left half-written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.h"

namespace drift {

// The prefix and newline are added here, so callers pass the bare message, and the finished line
// goes out in a single fwrite.
void say(std::string_view message) {
    std::string line = "drift: ";
    line += message;
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

std::string failure(const std::string &path, int err) { return path + ": " + strerror(err); }

// write may take fewer bytes than it is given, so each round drops what was taken and offers the
// rest. A call interrupted by a signal is repeated. On false, errno still holds the reason, which
// writefile saves.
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

// Returns an empty string on success and otherwise the message to show. The bytes go to a
// temporary file that receives the real name only once complete, so a failed write leaves an
// existing file as it was.
std::string writefile(const std::string &path, std::string_view bytes, bool force) {
    struct stat st;
    // lstat does not follow a symbolic link, so even a dangling one counts as existing, and with
    // force it is refused instead of replaced.
    if (lstat(path.c_str(), &st) == 0) {
        if (!force) return path + ": already exists (use --force to replace it)";
        if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    } else if (errno != ENOENT) {
        return failure(path, errno);
    }
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary sits beside the target because link and rename cannot cross file systems:
    // "a/b.txt" gives "a/.b.txt.XXXXXX".
    std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return failure(path, errno);
    // mkstemp makes the file 0600; give it what a plain create would
    mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022 this gives 0644.
    fchmod(fd, 0666 & ~mask);
    bool ok = writeall(fd, bytes) && fsync(fd) == 0;
    // Saved now because close and unlink may change errno.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // link fails when the name exists, where rename would silently replace it.
    if (ok && !force && link(name.data(), path.c_str()) != 0) {
        // another writer took the name since the check above
        err = errno;
        unlink(name.data());
        return err == EEXIST ? path + ": already exists (use --force to replace it)" : failure(path, err);
    }
    if (ok && !force) {
        unlink(name.data());
        return "";
    }
    if (ok && rename(name.data(), path.c_str()) == 0) return "";
    if (ok) err = errno;
    unlink(name.data());
    return failure(path, err);
}

bool readfile(const std::string &path, std::string &bytes, std::string &error, size_t limit) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check could
    // reject it.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = failure(path, errno);
        return false;
    }
    struct stat st;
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
        // Tested before appending, so bytes never outgrows limit; a file of exactly limit bytes
        // passes.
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
