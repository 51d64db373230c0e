/*
 * Estimates how many processors other programs kept busy during a measurement. LoadMeter reads the
 * processor time of the machine and of our processes when built, and stop() reads both again and
 * works on the differences. Readings from several rounds are then merged by median and printed by
 * describe.
 */
#include "support/machine_load.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "support/median.h"

namespace ostrel::bench {

namespace {

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LoadMeter::LoadMeter(std::vector<pid_t> ours)
    : ours_(std::move(ours)), start_wall_(wall_seconds()), start_(processor_time(ours_)) {}

MachineLoad LoadMeter::stop() const {
  const ProcessorTime end = processor_time(ours_);
  const double seconds = wall_seconds() - start_wall_;
  MachineLoad load;
  load.load_average = load_average();
  if (seconds > 0) {
    // Over 10 s, 25 s of machine time less 15 s of ours leaves 10 s, so one processor was busy
    // elsewhere.
    const double others = (end.machine - start_.machine) - (end.ours - start_.ours);
    load.others_busy = std::max(0.0, others / seconds);
  }
  return load;
}

std::string describe(const MachineLoad& load) {
  char buf[48];
  if (load.load_average) {
    std::snprintf(buf, sizeof buf, "%.1f/%.1f", *load.load_average, load.others_busy);
  } else {
    std::snprintf(buf, sizeof buf, "-/%.1f", load.others_busy);
  }
  return buf;
}

MachineLoad median(const std::vector<MachineLoad>& readings) {
  std::vector<double> averages, others;
  for (const auto& r : readings) {
    // Rounds without a load average are left out instead of counting as zero.
    if (r.load_average) averages.push_back(*r.load_average);
    others.push_back(r.others_busy);
  }
  MachineLoad m;
  if (!averages.empty()) m.load_average = median(std::move(averages));
  m.others_busy = median(std::move(others));
  return m;
}

}  // namespace ostrel::bench
