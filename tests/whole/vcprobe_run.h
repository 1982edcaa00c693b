// Runs the vcprobe binary as a fresh process and captures what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct RunResult {
    int exit_code = -1;
    std::string out;  // vcprobe's stdout: the screen transcript
    std::string err;  // vcprobe's stderr
};

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A profile made for a test: tests/data/adapters/NAME.json.
inline std::string test_adapter(const std::string& name) {
    return std::string(TEST_DATA_DIR) + "/adapters/" + name + ".json";
}

inline std::string temp_path(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/vcprobe_test_" + std::to_string(getpid()) + "_" + name;
}

// In a forked child: becomes vcprobe with the given arguments.
[[noreturn]] inline void exec_vcprobe(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string bin = VCPROBE_BIN;
    argv.push_back(&bin[0]);
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
}

// Runs vcprobe with the given arguments (host options and VCPROBE's own).
inline RunResult run_vcprobe(const std::vector<std::string>& args) {
    std::string out_path = temp_path("stdout"), err_path = temp_path("stderr");
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen(out_path.c_str(), "wb", stdout);
        std::freopen(err_path.c_str(), "wb", stderr);
        exec_vcprobe(args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

// The screen as `--render plain` prints it, split into rows.
inline std::vector<std::string> screen_rows(const std::string& out) {
    std::vector<std::string> rows;
    std::stringstream s(out);
    std::string line;
    while (std::getline(s, line)) rows.push_back(line);
    return rows;
}
