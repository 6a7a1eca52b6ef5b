#!/usr/bin/env python3
"""A worker on PostgreSQL cut off from the database mid-job: the worker runs
in a network namespace of the test's own, reaching the database over a link
of the test's own addresses; a firewall rule in that namespace drops the
link. Its lease runs out, another worker takes the job and records it, and
when the link comes back the first worker's late answer is refused by the
lease's token: the result is recorded once.

  netcut_test.py BUILD SOURCE DATABASE-URL NAMESPACE LINK-URL
"""
import os
import re
import subprocess
import sys
import time

sys.argv, (namespace, link_url) = sys.argv[:4], sys.argv[4:6]
sys.argv.append("")
source = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "exchange_test.py")).read()
lib = {"__name__": "exchange_test_lib"}
exec(compile(source.replace("\nmain()\n", "\n"), "exchange_test.py", "exec"), lib)
BUILD, DATABASE, check, failures = lib["BUILD"], lib["DATABASE"], lib["check"], lib["failures"]


def psql(sql):
    return subprocess.run(["psql", DATABASE, "-Atc", sql], capture_output=True, text=True).stdout.strip()


def in_namespace(*command):
    return ["ip", "netns", "exec", namespace, *command]


def main():
    server = lib["Server"]("lease-seconds 6\n", workers=0)
    settings = os.path.join(server.folder, "settings")
    cut_log = open(os.path.join(server.folder, "cut-worker.log"), "w+")
    cut = other = None
    try:
        key = lib["player"](server, "Ana")
        replay = lib["long_run"](server)
        cut = subprocess.Popen(in_namespace(os.path.join(BUILD, "spellrun-server"), "--no-http",
                                            "--workers", "1", "--database", link_url,
                                            "--settings", settings),
                               stdout=cut_log, stderr=subprocess.STDOUT)
        status, run, _ = server.post("/api/runs", {"stage": 1, "replay": replay}, key=key)
        deadline = time.time() + 30
        while time.time() < deadline and psql(f"SELECT state FROM jobs WHERE subject = '{run['id']}'") != "running":
            time.sleep(0.1)
        first_worker = psql(f"SELECT worker FROM jobs WHERE subject = '{run['id']}'")
        subprocess.run(in_namespace("nft", "-f", "-"), check=True, text=True, input=(
            "table inet spellrun_cut {\n chain out { type filter hook output priority 0; "
            "oifname != \"lo\" drop; }\n chain in { type filter hook input priority 0; "
            "iifname != \"lo\" drop; }\n}\n"))
        other = subprocess.Popen([os.path.join(BUILD, "spellrun-server"), "--no-http", "--workers",
                                  "1", "--database", DATABASE, "--settings", settings],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        done = server.wait(f"/api/runs/{run['id']}", "state", "pending", 90)
        check(done["state"] == "verified" and done["passes"] == 988,
              f"the other worker verified it once the lease ran out: {done}")
        job = psql(f"SELECT state, attempts, worker <> '{first_worker}' FROM jobs"
                   f" WHERE subject = '{run['id']}'")
        check(job == "done|2|t", f"the job was taken again, by the other worker: {job}")
        recorded = psql(f"SELECT verified FROM runs WHERE id = '{run['id']}'")
        subprocess.run(in_namespace("nft", "delete", "table", "inet", "spellrun_cut"), check=True)
        deadline = time.time() + 60
        said = ""
        while time.time() < deadline and "the lease was lost" not in said:
            time.sleep(0.5)
            cut_log.flush()
            said = open(cut_log.name).read()
        check("not recorded: the lease was lost" in said,
              f"the cut-off worker's late answer is refused: {said[-600:]}")
        check(psql(f"SELECT verified FROM runs WHERE id = '{run['id']}'") == recorded and
              psql(f"SELECT COUNT(*) FROM jobs WHERE subject = '{run['id']}'") == "1",
              "the result stands as the other worker recorded it")
    finally:
        for process in (cut, other):
            if process and process.poll() is None:
                process.kill()
                process.wait()
        server.stop()
        if failures:
            print(server.log_text()[-3000:])
    (lib.Server if hasattr(lib, "Server") else lib["Server"]).remove_folders()
    print(f"{len(failures)} failed" if failures else "all cases passed")
    sys.exit(1 if failures else 0)


main()
