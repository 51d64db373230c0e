// Linux: /proc/stat, /proc/<pid>/stat and /proc/loadavg.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/machine_load.h"

namespace ostrel::bench {

namespace {

// Clock ticks per second, the unit of both stat files: at 100, a count of 250 is 2.5 seconds.
const double kTick = static_cast<double>(::sysconf(_SC_CLK_TCK));

// User and system time of a process, in seconds; 0 once it has gone.
double process_seconds(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The command name may hold blanks; fields count from the closing parenthesis.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string skip;
  // Past the parenthesis and a blank comes field 3, the state; the loop drops fields 3 to 13, so
  // the next two reads are fields 14 and 15.
  for (int i = 3; i < 14; ++i) fields >> skip;
  unsigned long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / kTick;
}

double machine_busy_seconds() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                     steal = 0;
  in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
  // idle and iowait are read only to reach the later columns; guest time is not added because the
  // kernel already counts it in user and nice.
  return static_cast<double>(user + nice + system + irq + softirq + steal) / kTick;
}

}  // namespace

ProcessorTime processor_time(const std::vector<pid_t>& ours) {
  ProcessorTime t;
  t.machine = machine_busy_seconds();
  t.ours = process_seconds("/proc/self/stat");
  // Fields 14 and 15 leave out a process's children, so each has to be added by pid.
  for (pid_t pid : ours) t.ours += process_seconds("/proc/" + std::to_string(pid) + "/stat");
  return t;
}

std::optional<double> load_average() {
  double one = 0.0;
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return std::nullopt;
  const bool read = std::fscanf(f, "%lf", &one) == 1;
  std::fclose(f);
  if (!read) return std::nullopt;
  return one;
}

}  // namespace ostrel::bench
