// Runs one of the project's programs as the player or a script would, for
// tests of the command-line tools.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/filebytes.h"

extern char** environ;

struct TToolRun {
    int exitCode = -1;  // -1 when it did not start or did not exit normally
    std::string output; // stdout and stderr
};

// Runs tool with args; its output goes to the file log, not to a pipe, so a
// chatty run cannot block on a full one.
inline TToolRun RunTool(const std::string& tool, std::vector<std::string> args,
                        const std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    TToolRun r;
    const int err = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(err, 0) << tool;
    int status = 0;
    if (err == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    const std::vector<uint8_t> text = ReadBytes(log);
    r.output.assign(text.begin(), text.end());
    return r;
}
