// The instrument's side of the exchange benchmarks: exchange_peer, a process
// of its own on a new pseudo-terminal that answers every query at once
// (reading in chunks).
#pragma once

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The instrument's side in its own process; its device name, or "" when it
// did not start.
struct Peer {
    pid_t pid = -1;
    std::string device;

    explicit Peer(const char *program)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(program, program, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            device += c;
        ::close(out[0]);
    }
    ~Peer()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

