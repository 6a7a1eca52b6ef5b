// The verification workers. A worker claims the oldest waiting job (or one
// whose lease ran out), keeps its lease alive while the job's child
// processes run, and records the result in one transaction that first
// checks the lease's token: a worker that lost its lease (it was cut off,
// or too slow) cannot record anything, so a job's result is recorded once,
// however many times it ran.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/common.h"
#include "server/exchange.h"
#include "server/sandbox.h"
#include "server/server.h"

namespace exchange {

namespace {

// Moves one job at a time from the jobs table through child processes and back into the database.
// RunWorker takes a Job from Claim, then JobRunner turns it into a Verdict while LeaseKeeper
// renews the lease from a second thread over its own connection. JobRunner only reads from the
// database: the statements it wants run are collected in the Verdict, and Record executes them in
// the same transaction that checks the lease token. An exception on the way becomes a failed
// verdict, which Record puts back in the queue until the tries run out.
struct Job {
  int64_t id = 0;
  std::string kind, subject, token;
  int attempts = 0;
};

// What a job found, and the statements that record it.
struct Verdict {
  // Left empty by RunVerdict unless the verification itself failed, which is how RunJob knows to
  // fill in "verified" or "refused".
  std::string outcome;  // for the job's row and the log
  bool accepted = false;
  // Takes precedence over accepted and writes: Record drops the collected statements of a failed
  // verdict, so a job that breaks halfway leaves no partial result.
  bool failed = false;  // the verification itself went wrong: the job waits for another try
  // SQL text with its parameters, run in this order inside Record's transaction. Order matters
  // where two statements touch the same row.
  std::vector<std::pair<std::string, std::vector<Value>>> writes;
};

// Selects and marks the job in one transaction. SKIP_LOCKED passes over a row another worker is
// claiming at that moment, and a running job becomes claimable again once its lease_until has
// passed, which is how the jobs of a dead worker come back.
std::optional<Job> Claim(Connection& c, const Config& config) {
  return InTransaction(c, [&](Transaction& t) -> std::optional<Job> {
    const Result r = t.Exec(
        "SELECT id, kind, subject, attempts FROM jobs WHERE state = 'queued'"
        " OR (state = 'running' AND lease_until < NOW_MS)"
        " ORDER BY priority, id LIMIT 1 SKIP_LOCKED");
    if (r.Empty()) return std::nullopt;
    Job job;
    job.id = r.rows[0][0].Int64();
    job.kind = r.rows[0][1].Str();
    job.subject = r.rows[0][2].Str();
    // Counts the try now starting, to match the attempts + 1 in the UPDATE below: a fresh job
    // reads 0 and runs as attempt 1. Record compares this number with maxAttempts.
    job.attempts = static_cast<int>(r.rows[0][3].Int64()) + 1;
    // A new token for every claim. It replaces the previous holder's token in the row, so that
    // holder's renewals and its Record no longer match.
    job.token = RandomHex(16);
    t.Exec(
        "UPDATE jobs SET state = 'running', lease_token = $2, lease_until = NOW_MS + $3,"
        " attempts = attempts + 1, worker = $4, started = NOW_MS WHERE id = $1",
        {job.id, job.token, static_cast<int64_t>(config.leaseSeconds) * 1000, config.workerName});
    t.Commit();
    return job;
  });
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Splits off up to most - 1 words and keeps the remainder, inner spaces included, as the last one.
// With most = 4, "verified 812 3 100" gives four words; with most = 6, a finding's text stays
// whole in w[5]. A short line gives fewer words, so callers check the size before indexing.
std::vector<std::string> Words(const std::string& line, int most) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (static_cast<int>(words.size()) < most - 1 && in >> word) words.push_back(word);
  std::string rest;
  std::getline(in, rest);
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  if (!rest.empty()) words.push_back(rest);
  return words;
}

// The last line of a child's output that starts with `word`.
std::string LineOf(const std::string& out, const std::string& word) {
  std::istringstream in(out);
  std::string line, found;
  while (std::getline(in, line))
    if (line.rfind(word + " ", 0) == 0 || line == word) found = line;
  return found;
}

// Runs one claimed job in a scratch folder that lives as long as the object. It holds references
// to the config, connection and job, so all three must outlive it.
class JobRunner {
 public:
  JobRunner(const Config& config, Connection& c, const Job& job) : config(config), c(c), job(job) {
    // The token's first eight characters keep two claims of the same job apart, so a worker that
    // lost its lease and the one that took over do not share or delete each other's files.
    folder = config.scratch + "/job-" + std::to_string(job.id) + "-" + job.token.substr(0, 8);
    std::filesystem::create_directories(folder);
  }
  ~JobRunner() {
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  Verdict Run() { return job.kind == "stage" ? Stage() : RunJob(); }

 private:
  ChildLimits Limits(bool stage) const {
    ChildLimits limits;
    limits.cpuSeconds = stage ? config.stageCpuSeconds : config.runCpuSeconds;
    limits.wallSeconds = stage ? config.stageWallSeconds : config.runWallSeconds;
    // Widened before the shift: 4096 MB << 20 is 4294967296 bytes, more than a 32-bit int holds.
    limits.memoryBytes = static_cast<int64_t>(stage ? config.stageMemoryMb : config.runMemoryMb)
                         << 20;
    limits.readable = config.readable;
    return limits;
  }

  // One line of spellrun-verify's answer, or the trouble in `why`.
  std::string Verify(const std::vector<std::string>& args, std::string& why) {
    std::vector<std::string> argv = {config.programs + "/spellrun-verify", "--data", config.data};
    argv.insert(argv.end(), args.begin(), args.end());
    // The run limits apply here even when a stage's files are being checked; the longer stage
    // limits are for the fairness program.
    const ChildLimits limits = Limits(false);
    const ChildResult result = RunChild(argv, folder, "", limits);
    why = result.Trouble(limits);
    std::string line = result.out.substr(0, result.out.find('\n'));
    // spellrun-verify reports its own trouble as a line starting with "error", and a crash may
    // leave no line at all. Both count as a failed verification, not as a refusal. The words
    // "verification failed" are searched for in RunVerdict, so the two must change together.
    if (why.empty() && (line.empty() || line.rfind("error", 0) == 0))
      why = "the verification failed: " + (line.empty() ? ForLog(result.err) : line);
    return line;
  }

  // The run's verdict: "verified P H S" or a refusal's reason.
  void RunVerdict(const std::string& runId, const std::string& replay, const std::string& stageId,
                  bool shipped, Verdict& v, bool& verified) {
    WriteFile(folder + "/replay.txt", replay);
    std::vector<std::string> args = {"run", "replay.txt", stageId};
    // Without files, the verifier plays the shipped stage that the replay's start line names.
    if (!shipped) args.insert(args.end(), {"stage.txt", "enemypos.txt"});
    std::string why;
    const std::string line = Verify(args, why);
    const std::vector<std::string> w = Words(line, 4);
    verified = false;
    // A "refused" line stands even if the child had trouble afterwards, since the verdict was
    // already given. Any other trouble is sorted by its wording below: a broken verification is
    // retried, while the rest, such as a limit reached, refuses the run.
    if (!why.empty() && line.rfind("refused", 0) != 0) {
      // A replay that runs past its limits is refused, not retried.
      if (why.find("verification failed") != std::string::npos ||
          why.find("could not be") != std::string::npos) {
        v.failed = true;
        v.outcome = why;
        return;
      }
      v.writes.push_back(
          {"UPDATE runs SET state = 'refused', reason = $2, verified = NOW_MS"
           " WHERE id = $1",
           {runId, "the replay could not be verified: " + why}});
      return;
    }
    if (w.size() == 4 && w[0] == "verified") {
      verified = true;
      const int64_t speed = std::stoll(w[3]);
      // Speed is a percentage of the normal pace and the slowest one used: 100 is an unassisted
      // run, 99 already sets assisted to 1.
      v.writes.push_back(
          {"UPDATE runs SET state = 'verified', reason = NULL, passes = $2, health = $3,"
           " speed = $4, assisted = $5, verified = NOW_MS WHERE id = $1",
           {runId, std::stoll(w[1]), std::stoll(w[2]), speed, speed < 100 ? 1 : 0}});
      return;
    }
    // Skips the eight characters of "refused " to leave the reason.
    const std::string reason = line.size() > 8 ? line.substr(8) : "the replay was refused";
    v.writes.push_back(
        {"UPDATE runs SET state = 'refused', reason = $2, verified = NOW_MS WHERE id = $1",
         {runId, reason}});
  }

  Verdict RunJob() {
    Verdict v;
    const Result r = c.Exec(
        "SELECT r.replay, r.stage, s.tiles, s.placement, s.shipped FROM runs r"
        " JOIN stages s ON s.id = r.stage WHERE r.id = $1",
        {job.subject});
    if (r.Empty()) {
      // Nothing is left to verify, so the job ends as done with no writes; marking it failed would
      // only retry it.
      v.outcome = "no such run";
      return v;
    }
    const Row& row = r.rows[0];
    WriteFile(folder + "/stage.txt", row[2].Str());
    WriteFile(folder + "/enemypos.txt", row[3].Str());
    bool verified = false;
    RunVerdict(job.subject, row[0].Str(), row[1].Str(), !row[4].IsNull(), v, verified);
    v.accepted = verified;
    if (v.outcome.empty()) v.outcome = verified ? "verified" : "refused";
    return v;
  }

  Verdict Stage() {
    Verdict v;
    const Result r = c.Exec(
        "SELECT raw_tiles, raw_placement, tiles, placement, shipped FROM stages WHERE id = $1",
        {job.subject});
    if (r.Empty()) {
      v.outcome = "no such stage";
      return v;
    }
    const Row& row = r.rows[0];
    const bool shipped = !row[4].IsNull();
    const std::string& id = job.subject;
    WriteFile(folder + "/raw-stage.txt", row[0].Str());
    WriteFile(folder + "/raw-enemypos.txt", row[1].Str());
    WriteFile(folder + "/stage.txt", row[2].Str());
    WriteFile(folder + "/enemypos.txt", row[3].Str());
    // Collects the refusal of the stage and of the maker's pending clear that came with it. The
    // state = 'pending' conditions leave a stage or clear that has already been decided as it is.
    auto refuse = [&](const std::string& reason, const std::vector<Value>& finding) {
      std::vector<Value> params = {id, reason};
      params.insert(params.end(), finding.begin(), finding.end());
      while (params.size() < 6) params.emplace_back();
      v.writes.push_back(
          {"UPDATE stages SET state = 'refused', reason = $2, finding_file = $3,"
           " finding_line = $4, finding_row = $5, finding_column = $6, verified = NOW_MS"
           " WHERE id = $1 AND state = 'pending'",
           params});
      v.writes.push_back(
          {"UPDATE runs SET state = 'refused', reason = 'the stage was refused',"
           " verified = NOW_MS WHERE stage = $1 AND clear = 1 AND state = 'pending'",
           {id}});
      v.outcome = "refused: " + reason;
    };
    // The stage checker, on the files as the maker sent them.
    if (!shipped) {
      std::string why;
      const std::string line = Verify({"check", "raw-stage.txt", "raw-enemypos.txt"}, why);
      if (!why.empty()) {
        v.failed = true;
        v.outcome = why;
        return v;
      }
      const std::vector<std::string> w = Words(line, 6);
      // For example "finding stage 3 2 5 bad tile" gives the reason "stage.txt:3: bad tile" with
      // row 2 and column 5. Row and column are -1 when the finding has no cell.
      if (w.size() == 6 && w[0] == "finding") {
        refuse(w[1] + ".txt:" + w[2] + ": " + w[5],
               {w[1], std::stoll(w[2]), std::stoll(w[3]), std::stoll(w[4])});
        return v;
      }
      // The verifier computes the id from the files' contents, so an id other than the job's
      // subject means the row and its files disagree. That is treated as a failed check and not
      // blamed on the stage.
      if (w.size() < 2 || w[0] != "valid" || w[1] != id) {
        v.failed = true;
        v.outcome = "the checker gave no verdict: " + ForLog(line);
        return v;
      }
    }
    // The frame-perfect bot and the human model.
    std::vector<std::string> argv = {config.programs + "/spellrun-fairness", "--data", config.data,
                                     "--theme", "1"};
    argv.insert(argv.end(), config.fairnessArguments.begin(), config.fairnessArguments.end());
    const ChildLimits limits = Limits(true);
    // The child gets the tile text directly followed by the placement text as its input.
    const ChildResult fairness = RunChild(argv, folder, row[2].Str() + row[3].Str(), limits);
    const std::string trouble = fairness.Trouble(limits);
    const std::string stopped = LineOf(fairness.out, "bot stopped");
    const std::string playings = LineOf(fairness.out, "playings");
    const std::string fair = LineOf(fairness.out, "fair");
    const std::string botFinished = LineOf(fairness.out, "bot finished");
    if (!trouble.empty() || LineOf(fairness.out, "done").empty()) {
      // A maker's stage that exhausts the limits would do so again, so it is refused at once. Exit
      // codes 126 and 127 conventionally mean the program could not be started, which says nothing
      // about the stage, so those are retried. So is a shipped stage, which is never refused here.
      if (!trouble.empty() && fairness.exitCode != 126 && fairness.exitCode != 127 && !shipped) {
        refuse("the fairness check could not finish: " + trouble, {});
        return v;
      }
      v.failed = true;
      v.outcome =
          "the fairness check failed: " + (trouble.empty() ? ForLog(fairness.err) : trouble);
      return v;
    }
    if (!stopped.empty()) {
      const std::vector<std::string> w = Words(stopped, 5);
      if (!shipped) refuse("the bot cannot finish: " + (w.size() == 5 ? w[4] : stopped), {});
      return v;
    }
    const std::vector<std::string> p = Words(playings, 5);
    if (p.size() != 5 || fair.size() < 6) {
      v.failed = true;
      v.outcome = "the fairness check gave no verdict";
      return v;
    }
    const int64_t finished = std::stoll(p[1]), of = std::stoll(p[2]);
    // Integer division rounds down: 23 of 29 playings gives 79, not 80. Zero playings gives 0
    // instead of a division by zero.
    const int64_t percent = of > 0 ? finished * 100 / of : 0;
    const std::vector<std::string> b = Words(botFinished, 4);
    const Value botFrames = b.size() >= 3 ? Value(std::stoll(b[2])) : Value();
    const std::vector<Value> figures = {id, percent, finished, of, std::stoll(p[3]), botFrames};
    // A shipped stage is only measured: its figures are updated and its state is left alone,
    // whatever the fair line says.
    if (shipped) {
      v.writes.push_back(
          {"UPDATE stages SET difficulty = $2, playings_finished = $3, playings = $4,"
           " median_health = $5, bot_frames = $6 WHERE id = $1",
           figures});
      v.accepted = true;
      v.outcome = "measured: " + std::to_string(percent) + " %";
      return v;
    }
    // The child's own "fair 1" line decides, not the percentage computed above. The figures are
    // stored for a refused stage too.
    if (fair != "fair 1") {
      refuse("fair for " + std::to_string(percent) + " % of human-like playings, " +
                 std::to_string(FairPercent) + " % needed",
             {});
      v.writes.push_back(
          {"UPDATE stages SET difficulty = $2, playings_finished = $3,"
           " playings = $4, median_health = $5, bot_frames = $6 WHERE id = $1",
           figures});
      return v;
    }
    v.writes.push_back(
        {"UPDATE stages SET state = 'listed', reason = NULL, difficulty = $2,"
         " playings_finished = $3, playings = $4, median_health = $5, bot_frames = $6,"
         " verified = NOW_MS WHERE id = $1 AND state = 'pending'",
         figures});
    v.accepted = true;
    v.outcome = "listed: " + std::to_string(percent) + " % of playings finish";
    // The maker's clear, re-simulated on the stage it came with.
    const Result clears = c.Exec(
        "SELECT id, replay FROM runs WHERE stage = $1 AND clear = 1 AND state = 'pending'", {id});
    for (const Row& clear : clears.rows) {
      bool verified = false;
      RunVerdict(clear[0].Str(), clear[1].Str(), id, false, v, verified);
      // Returning a failed verdict also holds back the listing collected above, so the stage and
      // its clear are tried again together. A clear that is merely refused does not stop the
      // listing.
      if (v.failed) return v;
      if (verified) {
        v.writes.push_back({"UPDATE stages SET cleared_by_maker = 1 WHERE id = $1", {id}});
        v.outcome += ", cleared by its maker";
      }
    }
    return v;
  }

  // Used only in the wording of the refusal; the threshold applied is the fairness program's.
  static constexpr int FairPercent = 80;
  const Config& config;
  Connection& c;
  const Job& job;
  std::string folder;
};

// Keeps the lease while the job runs; says when it was lost.
class LeaseKeeper {
 public:
  LeaseKeeper(const Config& config, const Job& job) : config(config), job(job) {
    thread = std::thread([this] { Keep(); });
  }
  // Sets done under the mutex so the waiting thread cannot miss it, then joins. A renewal in
  // progress holds the same mutex, so destruction waits for it to end.
  ~LeaseKeeper() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    wake.notify_all();
    thread.join();
  }

 private:
  void Keep() {
    std::unique_ptr<Connection> c;
    std::unique_lock<std::mutex> lock(mutex);
    // Three renewals per lease: with 30 seconds, one every 10, so a single failed renewal does not
    // lose the job.
    const auto every = std::chrono::milliseconds(config.leaseSeconds * 1000 / 3);
    while (!wake.wait_for(lock, every, [this] { return done; })) {
      try {
        if (!c || !c->Healthy()) c = Connect(config.database);
        const Result r = c->Exec(
            "UPDATE jobs SET lease_until = NOW_MS + $3 WHERE id = $1 AND lease_token = $2"
            " AND state = 'running'",
            {job.id, job.token, static_cast<int64_t>(config.leaseSeconds) * 1000});
        // Ends only the renewing. The job runs on, and Record finds the token no longer matching.
        if (r.affected == 0) return;  // taken by another: the result will be refused
      } catch (const std::exception&) {
        c.reset();  // cut off: try again next time
      }
    }
  }

  const Config& config;
  const Job& job;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
};

// Records the verdict under the lease: once, or not at all.
enum class Recorded { Yes, LeaseLost, Gave_up };

// Settles the job's row first and runs the verdict's statements only if that touched exactly one
// row. A database error starts the whole transaction again after a second, for up to ten minutes,
// or gives up at the first error once stop is set.
Recorded Record(Pool& pool, const Config& config, const Job& job, const Verdict& v,
                std::atomic<bool>& stop) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    try {
      Connection& c = pool.Get();
      return InTransaction(c, [&](Transaction& t) {
        // With maxAttempts at 5, failed tries 1 to 4 go back to the queue and the fifth refuses
        // the subject, so a job that always fails does not circle forever.
        const bool finalAttempt = v.failed && job.attempts >= config.maxAttempts;
        const Result r =
            t.Exec(v.failed && !finalAttempt
                       ? "UPDATE jobs SET state = 'queued', lease_token = NULL, outcome = $3"
                         " WHERE id = $1 AND lease_token = $2 AND state = 'running'"
                       : "UPDATE jobs SET state = 'done', outcome = $3, finished = NOW_MS"
                         " WHERE id = $1 AND lease_token = $2 AND state = 'running'",
                   {job.id, job.token, v.outcome});
        // No token match means another claim owns the job or it is no longer running; none of the
        // verdict's statements has run yet.
        if (r.affected != 1) return Recorded::LeaseLost;
        if (finalAttempt) {
          const std::string why = "it could not be verified after " + std::to_string(job.attempts) +
                                  " tries: " + v.outcome;
          if (job.kind == "stage") {
            t.Exec(
                "UPDATE stages SET state = 'refused', reason = $2 WHERE id = $1 AND"
                " state = 'pending'",
                {job.subject, why});
          } else {
            t.Exec("UPDATE runs SET state = 'refused', reason = $2 WHERE id = $1",
                   {job.subject, why});
          }
        } else if (!v.failed) {
          for (const auto& [sql, params] : v.writes) t.Exec(sql, params);
        }
        t.Commit();
        return Recorded::Yes;
      });
    } catch (const std::exception& e) {
      pool.Lost();
      // After giving up, the row still says running, so the job can be claimed again once its
      // lease runs out.
      if (stop || std::chrono::steady_clock::now() - start > std::chrono::minutes(10))
        return Recorded::Gave_up;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
}

}  // namespace

// Stop is looked at between jobs, so a job already started runs to its end and is recorded before
// the loop exits.
void RunWorker(const Config& config, Metrics& metrics, std::atomic<bool>& stop, int number) {
  Pool pool(config.database);
  while (!stop) {
    std::optional<Job> job;
    try {
      job = Claim(pool.Get(), config);
    } catch (const std::exception& e) {
      pool.Lost();
    }
    if (!job) {
      // Idles half a second in steps of 100 ms, so an empty queue is not polled constantly and a
      // stop is noticed quickly. A failed claim waits here too.
      for (int i = 0; i < 5 && !stop; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    Verdict verdict;
    try {
      // Declared before the runner so it is destroyed after it: the lease is still being renewed
      // while the job's folder is removed. Both are gone before Record starts.
      LeaseKeeper lease(config, *job);
      JobRunner runner(config, pool.Get(), *job);
      verdict = runner.Run();
    } catch (const std::exception& e) {
      pool.Lost();
      // The assignment from Run did not happen, so the verdict carries no writes, only the
      // failure. A number std::stoll cannot parse also ends up here.
      verdict.failed = true;
      verdict.outcome = std::string("the worker failed: ") + ForLog(e.what());
    }
    const Recorded recorded = Record(pool, config, *job, verdict, stop);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    metrics.jobMillis += static_cast<int64_t>(seconds * 1000);
    const char* how = "";
    if (recorded == Recorded::LeaseLost) {
      metrics.jobs[2]++;
      how = " (not recorded: the lease was lost, another worker has the job)";
    } else if (recorded == Recorded::Gave_up) {
      metrics.jobs[3]++;
      how = " (not recorded: the database stayed unreachable)";
    } else {
      // Failure is tested first because accepted may already be set when a later step fails. Each
      // failed try is counted, including those put back in the queue.
      metrics.jobs[verdict.failed ? 3 : verdict.accepted ? 0 : 1]++;
    }
    fprintf(stderr, "spellrun-server: worker %s/%d job %lld %s %.12s attempt %d: %s in %.1f s%s\n",
            config.workerName.c_str(), number, static_cast<long long>(job->id), job->kind.c_str(),
            job->subject.c_str(), job->attempts, ForLog(verdict.outcome, 300).c_str(), seconds,
            how);
  }
}

}  // namespace exchange
