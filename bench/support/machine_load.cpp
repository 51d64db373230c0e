#include "support/machine_load.h"

#include "support/median.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ostrel::bench {

namespace {

// User and system time of a process, in clock ticks; 0 once it has gone.
unsigned long long process_ticks(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The command name may hold blanks; fields count from the closing parenthesis.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;
  unsigned long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

unsigned long long machine_busy_ticks() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0,
                     steal = 0;
  in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
  return user + nice + system + irq + softirq + steal;
}

double load_average() {
  double one = 0.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0.0;
    std::fclose(f);
  }
  return one;
}

}  // namespace

LoadMeter::LoadMeter(std::vector<pid_t> ours) : ours_(std::move(ours)), start_(sample()) {}

LoadMeter::Sample LoadMeter::sample() const {
  Sample s;
  s.wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  s.busy = machine_busy_ticks();
  s.ours = process_ticks("/proc/self/stat");
  for (pid_t pid : ours_) s.ours += process_ticks("/proc/" + std::to_string(pid) + "/stat");
  return s;
}

MachineLoad LoadMeter::stop() const {
  const Sample end = sample();
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double seconds = end.wall - start_.wall;
  MachineLoad load;
  load.load_average = load_average();
  if (seconds > 0 && ticks > 0) {
    const double others =
        static_cast<double>(end.busy - start_.busy) - static_cast<double>(end.ours - start_.ours);
    load.others_busy = std::max(0.0, others / ticks / seconds);
  }
  return load;
}

std::string describe(const MachineLoad& load) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f/%.1f", load.load_average, load.others_busy);
  return buf;
}

MachineLoad median(const std::vector<MachineLoad>& readings) {
  std::vector<double> averages, others;
  for (const auto& r : readings) {
    averages.push_back(r.load_average);
    others.push_back(r.others_busy);
  }
  return {median(std::move(averages)), median(std::move(others))};
}

}  // namespace ostrel::bench
