// The local web server of the download tests (tests/support/testserver.py)
// as a child process: it serves a folder over HTTP and HTTPS on ports of
// the system's choice, read from its stdout. The server ends when its stdin
// closes, so it goes with the test process even when a test crashes.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class TWebServer {
  public:
    TWebServer() = default;
    ~TWebServer() { Stop(); }
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // Starts python3 on the script to serve folder with the certificates
    // of tlsFolder. False, with the reason in why, when it does not come up.
    bool Start(const std::string& script, const std::string& folder, const std::string& tlsFolder,
               std::string& why)
    {
        int in[2], out[2];
        // Close-on-exec everywhere: the child keeps only the two ends it
        // gets as stdin and stdout, and no other child inherits ours.
        if (::pipe2(in, O_CLOEXEC) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        if (::pipe2(out, O_CLOEXEC) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string python = "python3", unbuffered = "-u";
        std::string args[] = {script, folder, tlsFolder};
        char* argv[] = {python.data(),  unbuffered.data(), args[0].data(),
                        args[1].data(), args[2].data(),    nullptr};
        const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends are the child's.
        ::close(in[0]);
        ::close(out[1]);
        if (rc != 0) {
            why = std::string("cannot start python3: ") + std::strerror(rc);
            pid_ = -1;
            ::close(in[1]);
            ::close(out[0]);
            return false;
        }
        toChild_ = in[1];
        fromChild_ = out[0];
        if (!ReadPorts(why)) {
            Stop();
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (toChild_ >= 0)
            ::close(toChild_); // the server's signal to end
        if (fromChild_ >= 0)
            ::close(fromChild_);
        toChild_ = fromChild_ = -1;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

    bool Running() const { return pid_ > 0; }
    // The port of a server by its name ("http", "https", "https-expired", ...).
    int Port(const std::string& name) const
    {
        const auto it = ports_.find(name);
        return it == ports_.end() ? 0 : it->second;
    }
    // Address of path ("files/a.bin") on the named server.
    std::string Url(const std::string& name, const std::string& path) const
    {
        const std::string scheme = name.rfind("https", 0) == 0 ? "https://" : "http://";
        return scheme + "127.0.0.1:" + std::to_string(Port(name)) + "/" + path;
    }

  private:
    // "<name> <port>" lines up to "ready".
    bool ReadPorts(std::string& why)
    {
        std::string text;
        for (;;) {
            // A generous limit for a server that hangs before it listens;
            // it normally answers in a fraction of a second.
            pollfd p{fromChild_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 30000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                why = "the test server did not report its ports";
                return false;
            }
            char buf[512];
            const ssize_t n = ::read(fromChild_, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = "the test server ended before it was ready: " + text;
                return false;
            }
            text.append(buf, static_cast<size_t>(n));
            size_t start = 0, end;
            while ((end = text.find('\n', start)) != std::string::npos) {
                const std::string line = text.substr(start, end - start);
                start = end + 1;
                if (line == "ready")
                    return !ports_.empty();
                const size_t space = line.find(' ');
                if (space != std::string::npos)
                    ports_[line.substr(0, space)] = std::stoi(line.substr(space + 1));
            }
            text.erase(0, start);
        }
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::map<std::string, int> ports_;
};

// A folder served by the test server with the committed test certificates,
// for a whole test suite: made empty in the system's temporary folder,
// filled by the suite, then started. The server stops and the folder goes
// with the object.
class TServedFolder {
  public:
    explicit TServedFolder(const std::string& tag)
        : folder_(std::filesystem::temp_directory_path() /
                  ("velor-served-" + tag + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~TServedFolder()
    {
        server_.Stop();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TServedFolder(const TServedFolder&) = delete;
    TServedFolder& operator=(const TServedFolder&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    // False, with the reason in Why(), when the server does not come up. A
    // proxy from the environment must not stand between us and 127.0.0.1.
    bool Start()
    {
        ::setenv("no_proxy", "*", 1);
        const std::string source = VELOR_SOURCE_DIR;
        return server_.Start(source + "/tests/support/testserver.py", folder_.string(), TlsFolder(),
                             why_);
    }
    bool Running() const { return server_.Running(); }
    const std::string& Why() const { return why_; }
    const TWebServer& Server() const { return server_; }

    // The test certificates; ca.pem signs the good ones.
    static std::string TlsFolder() { return std::string(VELOR_SOURCE_DIR) + "/tests/data/tls"; }

  private:
    std::filesystem::path folder_;
    TWebServer server_;
    std::string why_;
};
