#!/usr/bin/env python3
"""The exchange under faults, on a real database: a worker killed mid-job
(the job is taken again after its lease and recorded once), the server
killed mid-upload (nothing half-stored), a full disk (a clear error, nothing
corrupted; SQLite), the database restarted under load (503 meanwhile, then
answers again without a restart; PostgreSQL).

  faults_test.py BUILD SOURCE DATABASE-URL PGCTL-COMMAND...
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.argv, rest = sys.argv[:4], sys.argv[4:]
sys.argv.append("")  # exchange_test's optional mode: none
import importlib.util

spec = importlib.util.spec_from_file_location(
    "exchange_test_lib", os.path.join(os.path.dirname(__file__), "exchange_test.py"))
lib = importlib.util.module_from_spec(spec)
lib.__name__ = "exchange_test_lib"
# exchange_test runs its cases when loaded as a program; as a library it
# only defines them.
source = open(spec.origin).read().replace("\nmain()\n", "\n")
exec(compile(source, spec.origin, "exec"), lib.__dict__)
BUILD, SOURCE, DATABASE = lib.BUILD, lib.SOURCE, lib.DATABASE
check, failures, Server, player = lib.check, lib.failures, lib.Server, lib.player
restart_database = rest  # the command that restarts PostgreSQL, or nothing for SQLite


def worker(settings_path):
    return subprocess.Popen([os.path.join(BUILD, "spellrun-server"), "--no-http", "--workers", "1",
                             "--database", DATABASE, "--settings", settings_path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def waiting(server, state):
    body = server.get("/metrics")[1].decode()
    return int(re.search(r'spellrun_jobs_waiting\{state="%s"\} (\d+)' % state, body).group(1))


def killed_worker(server, key):
    settings = os.path.join(server.folder, "settings")
    replay = lib.long_run(server)
    first = worker(settings)
    status, value, _ = server.post("/api/runs", {"stage": 1, "replay": replay}, key=key)
    deadline = time.time() + 20
    while time.time() < deadline and waiting(server, "running") == 0:
        time.sleep(0.1)
    time.sleep(1)
    first.send_signal(signal.SIGKILL)  # mid-job: its verification dies with it
    first.wait()
    check(server.get(f"/api/runs/{value['id']}")[1]["state"] == "pending", "killed mid-job: pending")
    second = worker(settings)
    run = server.wait(f"/api/runs/{value['id']}", "state", "pending", 90)
    second.send_signal(signal.SIGTERM)
    second.wait()
    check(run["state"] == "verified" and run["passes"] == 988,
          f"taken again after the lease and verified: {run}")
    body = server.get("/metrics")[1].decode()
    check(waiting(server, "running") == 0 and waiting(server, "queued") == 0, "no job left over")


def killed_mid_upload(server, key):
    body = lib.json.dumps(lib.stage_body("flat_stage.txt", title="Half")).encode()
    s = socket.create_connection(("127.0.0.1", server.port))
    s.sendall(b"POST /api/stages HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
              b"Authorization: Bearer " + key.encode() +
              b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body[:len(body) // 2])
    time.sleep(0.3)
    server.process.send_signal(signal.SIGKILL)
    server.process.wait()
    s.close()


def full_disk():
    # The database on a small file system of the test's own (root only): the
    # upload that meets the full disk fails with a clear error, nothing is
    # corrupted, and what was stored before stays.
    if os.getuid() != 0:
        print("full disk: skipped (mounting a small file system needs root)")
        return
    folder = tempfile.mkdtemp(prefix="spellrun-full-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder]).returncode != 0:
        print("full disk: skipped (no tmpfs mount here)")
        return
    global DATABASE
    saved, lib.DATABASE = lib.DATABASE, "sqlite:" + folder + "/full.sqlite"
    try:
        server = Server("uploads-per-hour 1000\nuploads-per-hour-per-address 1000\n", workers=0)
        key = player(server, "Filler")
        stored, status, value = [], 202, {}
        for n in range(200):
            body = lib.stage_body("pit_stage.txt", title=f"Fill {n}")
            body["stage"] = body["stage"].replace("0,", str(n % 9 + 1) + ",", n + 1)
            status, value, _ = server.post("/api/stages", body, key=key)
            if status != 202:
                break
            stored.append(value["id"])
        check(status == 507 and "full" in value["reason"] and len(stored) > 3,
              f"a full disk: {status} {value} after {len(stored)} uploads")
        check(server.get("/health")[0] == 200, "the server goes on after a full disk")
        server.stop()
        whole = subprocess.run(["sqlite3", folder + "/full.sqlite", "PRAGMA integrity_check"],
                               capture_output=True, text=True)
        check(whole.stdout.strip() == "ok", f"the database is whole after a full disk: {whole.stdout}")
        server = Server("", workers=0)
        check(all(server.get(f"/api/stages/{i}")[0] == 200 for i in stored),
              "every upload answered 202 before the disk was full is there")
        server.stop()
    finally:
        lib.DATABASE = saved
        subprocess.run(["umount", folder])
        os.rmdir(folder)


def database_restart(server):
    statuses = []
    stop = threading.Event()

    def load():
        while not stop.is_set():
            try:
                statuses.append(server.get("/api/stages?limit=5", record=False)[0])
            except OSError:
                statuses.append(0)
            time.sleep(0.02)

    threads = [threading.Thread(target=load) for _ in range(4)]
    for t in threads:
        t.start()
    time.sleep(1)
    subprocess.run(restart_database, check=True, stdout=subprocess.DEVNULL)
    time.sleep(3)
    stop.set()
    for t in threads:
        t.join()
    # It comes back by itself: the first answers after the restart may still
    # be 503 while the database finishes starting on a busy machine.
    deadline = time.monotonic() + 30
    after = server.get("/api/stages?limit=5")[0]
    while after != 200 and time.monotonic() < deadline:
        time.sleep(0.2)
        after = server.get("/api/stages?limit=5")[0]
    check(set(statuses) <= {200, 503} and 0 not in statuses,
          f"answers are 200 or 503, never a dropped connection: {sorted(set(statuses))}")
    check(after == 200, f"answers again after the restart without one of its own: {after}")


def main():
    server = Server("lease-seconds 3\n", workers=0)
    try:
        key = player(server, "Ana")
        killed_worker(server, key)
        if restart_database:
            database_restart(server)
        killed_mid_upload(server, key)
        server = Server("", workers=0)
        stages = server.get("/api/stages?q=half")[1]["stages"]
        check(stages == [] and server.get("/api/players/me", key=key)[0] == 200,
              "nothing of an upload cut short is stored; what was there is")
        server.stop()
        if DATABASE.startswith("sqlite:"):
            full_disk()
    finally:
        if server.process.poll() is None:
            server.stop()
        if failures:
            print(server.log_text()[-4000:])
    (lib.Server if hasattr(lib, "Server") else lib["Server"]).remove_folders()
    print(f"{len(failures)} failed" if failures else "all cases passed")
    sys.exit(1 if failures else 0)


main()
