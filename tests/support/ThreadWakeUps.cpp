#include "ThreadWakeUps.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

std::map<std::string, long> dovrik_test::otherThreadsWakeUps()
{
    const std::string self = std::to_string(syscall(SYS_gettid));
    std::map<std::string, long> counts;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return counts;
    while (const dirent* entry = readdir(tasks))
    {
        const std::string task = entry->d_name;
        if (task == "." || task == ".." || task == self)
            continue;
        std::ifstream status("/proc/self/task/" + task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                counts[task] = std::stol(line.substr(line.find(':') + 1));
    }
    closedir(tasks);
    return counts;
}

std::map<std::string, long> dovrik_test::otherThreadsWakeUpsOverHalfASecond()
{
    const auto before = otherThreadsWakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto counts = otherThreadsWakeUps();
    for (auto& [task, count] : counts)
        if (const auto earlier = before.find(task); earlier != before.end())
            count -= earlier->second;
    return counts;
}
