#pragma once
// What else the machine was doing while a figure was taken (Linux): the load average, and how
// many processors other programs kept busy (all busy time less that of this process and the
// children it names). Figures taken on a shared machine are read with these beside them.

#include <sys/types.h>

#include <string>
#include <vector>

namespace ostrel::bench {

struct MachineLoad {
  double load_average = 0.0;  // one-minute load average at the end
  double others_busy = 0.0;   // processors busy with other programs, on average
};

class LoadMeter {
 public:
  // Starts measuring; `ours` are child processes whose time counts as this program's.
  explicit LoadMeter(std::vector<pid_t> ours = {});
  MachineLoad stop() const;

 private:
  struct Sample {
    double wall = 0.0;
    unsigned long long busy = 0;  // clock ticks, all processors
    unsigned long long ours = 0;  // clock ticks of this process and `ours_`
  };
  Sample sample() const;

  std::vector<pid_t> ours_;
  Sample start_;
};

// "load 3.1, others 1.2": the two figures for a table cell.
std::string describe(const MachineLoad& load);

// The median of the readings of several rounds, figure by figure.
MachineLoad median(const std::vector<MachineLoad>& readings);

}  // namespace ostrel::bench
