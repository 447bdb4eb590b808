#pragma once

// A program run as a child process for tests and benchmarks: its standard output is read
// line by line, and it is ended with SIGTERM (also on destruction).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace ZtRobotTestSupport {

class CZtChildProcess
{
  public:
    CZtChildProcess(const char* program, std::vector<std::string> arguments)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_output = fdopen(pipeFds[0], "r");
    }
    ~CZtChildProcess()
    {
        Terminate();
        if (m_output != nullptr)
            fclose(m_output);
    }
    // The next line the program printed (empty at its end).
    std::string FirstLine()
    {
        char line[128] = {};
        if (m_output == nullptr || std::fgets(line, sizeof(line), m_output) == nullptr)
            return std::string();
        return line;
    }
    // The exit status after SIGTERM, or -1.
    int Terminate()
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
};

} // namespace ZtRobotTestSupport
