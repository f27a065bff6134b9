// The voluntary context switches of the threads of this process, read from /proc/self/task: how
// often each has gone to sleep and woken up again. A thread that polls every millisecond adds about
// 500 in half a second; one that waits for its events hardly any.
#pragma once

#include <map>
#include <string>

namespace dovrik_test
{
// Every thread of this process but the calling one, by thread id.
std::map<std::string, long> otherThreadsWakeUps();

// How often each of those threads woke up while the calling one slept half a second; a thread
// started meanwhile counts from zero.
std::map<std::string, long> otherThreadsWakeUpsOverHalfASecond();
} // namespace dovrik_test
