#include "app/Signature.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/Looper.h"

namespace {

// The system time at which a wait of this long ends; B_INFINITE_TIMEOUT for ever, and for a
// timeout so long that it would overflow the clock. A negative timeout has passed already.
bigtime_t DeadlineAfter(bigtime_t timeout) {
    if (timeout == B_INFINITE_TIMEOUT)
        return B_INFINITE_TIMEOUT;
    const bigtime_t now = system_time();
    timeout = std::max<bigtime_t>(timeout, 0);
    return now <= B_INFINITE_TIMEOUT - timeout ? now + timeout : B_INFINITE_TIMEOUT;
}

// How long a sender blocked on a full queue sleeps before it looks at its stop request again.
constexpr int kFullQueuePollMs = 20;
// The folder's lock is held for a check and a bind; one held longer is another process's that
// never lets go (a user's `flock` on it), and is waited for this long at most.
constexpr bigtime_t kFolderLockWait = 2000000;
constexpr bigtime_t kFolderLockRetry = 10000;

// Creates the folder when missing and accepts it only as a real directory (no symbolic link)
// that belongs to this user and that nobody else may enter.
bool PrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the owner needs all three.
        if (chmod(path.c_str(), 0700) != 0)
            return false;
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// The folder that holds the sockets, or "" when no safe one can be had.
std::string SocketFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime folder is no runtime folder at all.
    if (runtime != nullptr && runtime[0] == '/') {
        std::string folder = std::string(runtime) + "/ondara";
        return PrivateFolder(folder) ? folder : std::string();
    }
    const char* temp = std::getenv("TMPDIR");
    std::string base = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
    std::string folder = base + "/ondara-" + std::to_string(geteuid());
    return PrivateFolder(folder) ? folder : std::string();
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

void CloseFd(int* fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// Waits for one of the descriptors; the timeout in microseconds, B_INFINITE_TIMEOUT for none.
// Returns poll's result.
int PollFor(pollfd* fds, nfds_t count, bigtime_t timeout) {
    int ms = -1;
    if (timeout != B_INFINITE_TIMEOUT) {
        bigtime_t rounded = timeout <= 0 ? 0 : (timeout + 999) / 1000;
        ms = rounded > INT_MAX ? INT_MAX : static_cast<int>(rounded);
    }
    return poll(fds, count, ms);
}

} // namespace

std::string signature_socket_path(const char* signature) {
    if (signature == nullptr || signature[0] == '\0')
        return std::string();
    std::string leaf(signature);
    if (leaf == "." || leaf == "..")
        return std::string();
    for (char& c : leaf)
        if (c == '/')
            c = '_';
    std::string folder = SocketFolder();
    if (folder.empty())
        return std::string();
    std::string path = folder + "/" + leaf;
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return std::string();
    return path;
}

status_t send_to_signature(const char* signature, const BMessage& message, bigtime_t timeout) {
    sockaddr_un address;
    if (!FillAddress(signature_socket_path(signature), &address))
        return B_BAD_VALUE;
    std::string data = message.Flatten();
    if (data.size() > kMaxSignatureDatagram)
        return B_BAD_VALUE;

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return B_ERROR;
    const bigtime_t deadline = DeadlineAfter(timeout);
    status_t result = B_OK;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No file, or a file that no live socket stands behind: nobody listens.
        result = B_ERROR;
        if (errno == ENOENT || errno == ECONNREFUSED)
            result = B_NAME_NOT_FOUND;
        close(fd);
        return result;
    }
    for (;;) {
        ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            result = B_OK;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == ECONNREFUSED || errno == ENOTCONN) {
            result = B_NAME_NOT_FOUND; // the listener went away after we connected
            break;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            result = B_ERROR;
            break;
        }
        // The receiver's queue is full: wait for room, but look at the stop request often
        // enough that a thread asked to stop is never held here, nor one that must get to its
        // request to quit (a receiver that never reads would keep the program from quitting).
        if (thread_stop_requested() || waits_on_outside_must_end()) {
            result = B_INTERRUPTED;
            break;
        }
        if (timeout == 0) {
            result = B_WOULD_BLOCK;
            break;
        }
        bigtime_t wait = kFullQueuePollMs * 1000;
        if (deadline != B_INFINITE_TIMEOUT) {
            bigtime_t remaining = deadline - system_time();
            if (remaining <= 0) {
                result = B_TIMED_OUT;
                break;
            }
            wait = std::min(wait, remaining);
        }
        pollfd writable = {fd, POLLOUT, 0};
        PollFor(&writable, 1, wait);
    }
    close(fd);
    return result;
}

// The socket and the wake-up descriptor live here so that Close, from any thread, can reach
// them under the mutex. A Receive in progress keeps them open: Close then only wakes it, and
// the last one out closes them, so no descriptor number is ever reused under a poll.
struct SignatureListener::State {
    std::mutex mutex;
    int socketFd = -1;
    int wakeFd = -1;
    std::string boundPath; // non-empty while this listener's socket file exists
    bool closed = true;
    bool receiving = false;
    std::vector<char> buffer;

    void CloseDescriptors() {
        CloseFd(&socketFd);
        CloseFd(&wakeFd);
    }
};

SignatureListener::SignatureListener() : mState(new State) {}

SignatureListener::~SignatureListener() {
    Close();
    delete mState;
}

status_t SignatureListener::Listen(const char* signature) {
    Close();
    std::string path = signature_socket_path(signature);
    sockaddr_un address;
    if (!FillAddress(path, &address))
        return B_BAD_VALUE;

    int socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (socketFd < 0 || wakeFd < 0) {
        CloseFd(&socketFd);
        CloseFd(&wakeFd);
        return B_ERROR;
    }

    // Two programs that find the same stale socket must not both replace it (the second would
    // unlink the first one's fresh socket): the folder's lock makes check-and-bind one step.
    std::string folder = path.substr(0, path.find_last_of('/'));
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        const bigtime_t deadline = system_time() + kFolderLockWait;
        while (flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || system_time() >= deadline ||
                thread_stop_requested()) {
                CloseFd(&folderFd);
                CloseFd(&socketFd);
                CloseFd(&wakeFd);
                return B_TIMED_OUT;
            }
            snooze(kFolderLockRetry);
        }
    }

    auto* socketAddress = reinterpret_cast<const sockaddr*>(&address);
    status_t result = B_OK;
    if (bind(socketFd, socketAddress, sizeof address) != 0) {
        result = B_ERROR;
        if (errno == EADDRINUSE) {
            int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            bool live = probe >= 0 && connect(probe, socketAddress, sizeof address) == 0;
            bool refused = !live && errno == ECONNREFUSED;
            CloseFd(&probe);
            struct stat info;
            if (live) {
                result = B_NAME_IN_USE;
            } else if (refused && lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
                       unlink(path.c_str()) == 0 &&
                       bind(socketFd, socketAddress, sizeof address) == 0) {
                result = B_OK; // the socket of a process that died, replaced
            }
        }
    }
    if (folderFd >= 0)
        close(folderFd); // releases the lock
    if (result != B_OK) {
        CloseFd(&socketFd);
        CloseFd(&wakeFd);
        return result;
    }

    std::lock_guard lock(mState->mutex);
    mState->socketFd = socketFd;
    mState->wakeFd = wakeFd;
    mState->boundPath = path;
    mState->closed = false;
    mState->buffer.resize(kMaxSignatureDatagram);
    mPath = path;
    return B_OK;
}

status_t SignatureListener::Receive(BMessage* message, bigtime_t timeout) {
    int socketFd;
    int wakeFd;
    {
        std::lock_guard lock(mState->mutex);
        if (mState->closed || mState->socketFd < 0)
            return B_INTERRUPTED;
        mState->receiving = true;
        socketFd = mState->socketFd;
        wakeFd = mState->wakeFd;
    }

    const bigtime_t deadline = DeadlineAfter(timeout);

    status_t result = B_TIMED_OUT;
    for (;;) {
        bigtime_t remaining = B_INFINITE_TIMEOUT;
        if (deadline != B_INFINITE_TIMEOUT)
            remaining = std::max<bigtime_t>(deadline - system_time(), 0);
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = PollFor(fds, 2, remaining);
        if (ready < 0 && errno != EINTR) {
            result = B_ERROR;
            break;
        }
        if (fds[1].revents != 0) {
            result = B_INTERRUPTED;
            break;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            // MSG_TRUNC makes recv tell the datagram's whole length, so a cut one is seen.
            ssize_t length = recv(socketFd, mState->buffer.data(), mState->buffer.size(),
                                  MSG_DONTWAIT | MSG_TRUNC);
            if (length > 0 && static_cast<size_t>(length) <= mState->buffer.size()) {
                BMessage received;
                if (received.Unflatten(
                        std::string(mState->buffer.data(), static_cast<size_t>(length))) == B_OK) {
                    if (message != nullptr)
                        *message = std::move(received);
                    result = B_OK;
                    break;
                }
            }
            continue; // junk, cut or already taken: look again
        }
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            result = B_ERROR;
            break;
        }
        if (deadline != B_INFINITE_TIMEOUT && system_time() >= deadline)
            break;
    }

    std::lock_guard lock(mState->mutex);
    mState->receiving = false;
    if (mState->closed) {
        mState->CloseDescriptors();
        result = B_INTERRUPTED;
    }
    return result;
}

void SignatureListener::Close() {
    std::lock_guard lock(mState->mutex);
    if (mState->closed)
        return;
    mState->closed = true;
    // Removing the file first means no sender can reach this socket again.
    if (!mState->boundPath.empty())
        unlink(mState->boundPath.c_str());
    mState->boundPath.clear();
    if (mState->receiving) {
        uint64_t one = 1;
        ssize_t ignored = write(mState->wakeFd, &one, sizeof one);
        (void)ignored;
    } else {
        mState->CloseDescriptors();
    }
}

bool SignatureListener::IsListening() const {
    std::lock_guard lock(mState->mutex);
    return !mState->closed;
}
