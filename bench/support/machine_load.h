#pragma once
// What else the machine was doing while a figure was taken: the load average (where the system
// keeps one; it counts this program's own threads too), and how many processors other programs
// kept busy (all busy time less that of this process and the children it names). Figures taken
// on a shared machine are read with these beside them.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel::bench {

struct MachineLoad {
  std::optional<double> load_average;  // one-minute load average at the end
  double others_busy = 0.0;            // processors busy with other programs, on average
};

// Processor time so far, in seconds; one implementation per system.
struct ProcessorTime {
  double machine = 0.0;  // all processors, busy time only
  double ours = 0.0;     // this process and the given children
};
ProcessorTime processor_time(const std::vector<pid_t>& ours);
std::optional<double> load_average();

class LoadMeter {
 public:
  // Starts measuring; `ours` are child processes whose time counts as this program's.
  explicit LoadMeter(std::vector<pid_t> ours = {});
  MachineLoad stop() const;

 private:
  std::vector<pid_t> ours_;
  double start_wall_;
  ProcessorTime start_;
};

// "3.1/1.2": the two figures for a table cell ("-" for a load average the system does not keep).
std::string describe(const MachineLoad& load);

// The median of the readings of several rounds, figure by figure.
MachineLoad median(const std::vector<MachineLoad>& readings);

}  // namespace ostrel::bench
