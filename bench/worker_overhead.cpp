// The worker's own cost per job: the loop (heartbeat, lease, the command,
// complete) run over many jobs of a command that exits at once, beside the
// same number of bare `sh -c true` runs. The platform is answered in memory
// and, in a second round, by a loopback HTTP server reached through libcurl.
// Used by bench/worker.sh.
// The three are run in turn for several rounds and the median of each is
// reported, so a change of the machine's load hits all of them alike.
//   orvanta_bench_worker [jobs per round] [rounds]
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "internal/cli/agents/worker.h"
#include "internal/support/cancellation.h"
#include "internal/support/clock.h"
#include "internal/support/console.h"
#include "internal/support/curl_library.h"
#include "internal/support/env.h"
#include "internal/support/http.h"
#include "internal/support/process.h"
#include "internal/support/process_runner.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using orvanta::HTTPExchange;
using orvanta::HTTPReply;
using orvanta::Result;

constexpr const char* jobReply =
    R"({"data":{"id":"j1","lease_id":"l1","status":"leased","input":{"prompt":"hi"}}})";

class QuietConsole final : public orvanta::Console {
 public:
  void outBytes(std::string_view) override {}
  void errBytes(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  }
  void flush() override {}
};

class NoBrowser final : public orvanta::cli::Browser {
 public:
  orvanta::Status open(std::string_view) override { return orvanta::okStatus(); }
};

// Counts completed jobs and ends the loop after the last one.
struct JobCounter {
  const orvanta::Cancellation& Stop;
  int Jobs;
  std::atomic<int> Completed{0};
  void complete() {
    if (++Completed == Jobs) Stop.cancel();
  }
};

std::string endingOf(const std::string& url, std::string_view suffix) {
  return url.size() >= suffix.size() ? url.substr(url.size() - suffix.size()) : "";
}

// The platform in memory: every lease gets a job.
class MemoryPlatform final : public orvanta::HTTPTransport {
 public:
  explicit MemoryPlatform(JobCounter& counter) : counter_(counter) {}
  Result<HTTPReply> send(const HTTPExchange& exchange) override {
    if (exchange.body) {  // read the body as a transfer would
      char buffer[4096];
      while (true) {
        auto got = exchange.body->read(buffer, sizeof buffer);
        if (!got || *got == 0) break;
      }
    }
    if (endingOf(exchange.url, "/jobs/lease") == "/jobs/lease") return HTTPReply{200, jobReply};
    if (endingOf(exchange.url, "/complete") == "/complete") counter_.complete();
    return HTTPReply{200, "{}"};
  }

 private:
  JobCounter& counter_;
};

// Wall time, and the processor time of this process alone (children not
// counted; the loopback server's thread is), which the machine's load
// disturbs less.
struct Cost {
  double Wall = 0;
  double Processor = 0;
};

double processorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class Stopwatch {
 public:
  Cost per(int count) const {
    return {std::chrono::duration<double>(SteadyClock::now() - wall_).count() / count,
            (processorSeconds() - processor_) / count};
  }

 private:
  SteadyClock::time_point wall_ = SteadyClock::now();
  double processor_ = processorSeconds();
};

Cost bareShell(int runs) {
  Stopwatch watch;
  for (int i = 0; i < runs; ++i) {
    orvanta::ProcessSpec spec;
    spec.program = "sh";
    spec.args = {"-c", "true"};
    spec.env = orvanta::Environment::fromProcess().entries();
    spec.input = R"({"prompt":"hi"})";
    auto run = orvanta::runProcess(spec, orvanta::systemClock());
    if (!run || !run->success()) {
      std::fprintf(stderr, "orvanta_bench_worker: sh -c true failed\n");
      std::exit(1);
    }
  }
  return watch.per(runs);
}

Cost loopCost(orvanta::HTTPTransport& transport, const std::string& baseURL,
              const orvanta::Cancellation& stop, int jobs) {
  orvanta::Environment env = orvanta::Environment::fromProcess();
  env.set("TARVEL_API_KEY", "bench-key");
  env.set("TARVEL_BASE_URL", baseURL);
  QuietConsole console;
  NoBrowser browser;
  auto interrupts =
      orvanta::Interrupts::create(orvanta::systemClock(), orvanta::monotonicNanoseconds).value();
  orvanta::cli::Context ctx{console,     orvanta::systemClock(),         env,
                            transport,   orvanta::systemProcessRunner(), browser,
                            *interrupts, orvanta::processHeap()};
  orvanta::cli::cliWorker worker;
  worker.ID = "w1";
  orvanta::cli::cliWorkerOffer offer;
  offer.Kind = "command";
  orvanta::cli::workerRunConfig config;
  config.Kind = "command";
  config.Command = "true";
  config.Interval = std::chrono::milliseconds(1);
  Stopwatch watch;
  orvanta::cli::runWorkerLoop(ctx, stop, worker, offer, config);
  return watch.per(jobs);
}

Cost inMemory(int jobs) {
  auto stop = orvanta::Cancellation::create(orvanta::systemClock());
  JobCounter counter{*stop, jobs};
  MemoryPlatform platform(counter);
  return loopCost(platform, "http://platform.invalid", *stop, jobs);
}

Cost overLoopback(int jobs) {
  auto stop = orvanta::Cancellation::create(orvanta::systemClock());
  JobCounter counter{*stop, jobs};
  httplib::Server server;
  server.Post(".*", [&counter](const httplib::Request& req, httplib::Response& res) {
    if (endingOf(req.path, "/jobs/lease") == "/jobs/lease") {
      res.set_content(jobReply, "application/json");
      return;
    }
    if (endingOf(req.path, "/complete") == "/complete") counter.complete();
    res.set_content("{}", "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Cost perJob =
      loopCost(orvanta::curlTransport(), "http://127.0.0.1:" + std::to_string(port), *stop, jobs);
  server.stop();
  listener.join();
  return perJob;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The medians of the runs of one kind and of their differences to the bare
// runs of the same rounds.
struct Series {
  std::vector<double> Wall, Processor, WallOver, ProcessorOver;
  void add(const Cost& cost, const Cost& bare) {
    Wall.push_back(cost.Wall);
    Processor.push_back(cost.Processor);
    WallOver.push_back(cost.Wall - bare.Wall);
    ProcessorOver.push_back(cost.Processor - bare.Processor);
  }
};

void row(const char* what, const Series& series) {
  std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %.3f ms |\n", what, median(series.Wall) * 1000,
              median(series.WallOver) * 1000, median(series.Processor) * 1000,
              median(series.ProcessorOver) * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  int jobs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  ::signal(SIGPIPE, SIG_IGN);
  // libcurl is loaded before the rounds, so that none of them pays for it.
  (void)orvanta::curlLibrary();
  bareShell(20);  // warm-up
  Series shell, memory, loopback;
  for (int round = 0; round < rounds; ++round) {
    Cost bare = bareShell(jobs);
    shell.add(bare, bare);
    memory.add(inMemory(jobs), bare);
    loopback.add(overLoopback(jobs), bare);
  }
  std::printf(
      "%d rounds of %d jobs; medians per job (overheads: per round against the bare "
      "runs of that round)\n\n",
      rounds, jobs);
  std::printf("| run | wall | wall overhead | own processor time | processor overhead |\n");
  std::printf("|---|---|---|---|---|\n");
  row("sh -c true alone", shell);
  row("worker loop, platform in memory", memory);
  row("worker loop, platform on loopback HTTP", loopback);
  std::printf("\ntarget: under 5 ms of overhead per job\n");
  return 0;
}
