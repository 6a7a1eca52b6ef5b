#!/usr/bin/env python3
"""The exchange's API against a real spellrun-server: the same cases on
SQLite and on PostgreSQL (run_exchange_tests.sh starts a scratch cluster).
Every route of docs/API.md is asked, and every route the server answers is
in docs/API.md.

  exchange_test.py BUILD SOURCE DATABASE-URL [fairness]
"""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

BUILD, SOURCE, DATABASE = sys.argv[1], sys.argv[2], sys.argv[3]
FAIRNESS = len(sys.argv) > 4 and sys.argv[4] == "fairness"
FIXTURES = os.path.join(SOURCE, "tests/fixtures/server")
REPLAYS = os.path.join(SOURCE, "tools/playtest/replays")
failures = []
asked = set()  # "METHOD /pattern" of every route a case asked


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Server:
    folders = []

    @staticmethod
    def remove_folders():
        import shutil
        for folder in Server.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def __init__(self, settings="", workers=1, extra=(), wrapper=()):
        self.port = None
        self.folder = tempfile.mkdtemp(prefix="spellrun-exchange-")
        Server.folders.append(self.folder)
        settings_path = os.path.join(self.folder, "settings")
        with open(settings_path, "w") as f:
            f.write("measure-shipped-stages no\n" + settings)
        self.log = open(os.path.join(self.folder, "log"), "w+")
        self.process = subprocess.Popen(
            [*wrapper, os.path.join(BUILD, "spellrun-server"), "--listen", "127.0.0.1:0",
             "--database", DATABASE, "--workers", str(workers), "--settings", settings_path,
             *extra],
            stdout=self.log, stderr=subprocess.STDOUT)
        # Port 0: the server takes a free port and names it, so servers
        # started side by side never race for one.
        deadline = time.time() + 60
        while time.time() < deadline and self.process.poll() is None:
            found = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", self.log_text())
            try:
                if found:
                    self.port = int(found.group(1))
                    if self.get("/health", record=False)[0] == 200:
                        return
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("the server did not start: " + self.log_text())

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def request(self, method, path, body=None, key=None, headers=None, raw=None, record=True):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        sent = dict(headers or {})
        if key:
            sent["Authorization"] = "Bearer " + key
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
        if data is not None:
            sent.setdefault("Content-Type", "application/json")
        connection.request(method, path, body=data, headers=sent)
        response = connection.getresponse()
        payload = response.read()
        connection.close()
        if record:
            pattern = re.sub(r"/[0-9a-f]{64}", "/{id}", path.split("?")[0])
            asked.add(f"{method} {pattern}")
        kind = response.getheader("Content-Type", "")
        value = json.loads(payload) if kind.startswith("application/json") and payload else payload
        return response.status, value, response

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post(self, path, body=None, **kw):
        return self.request("POST", path, body, **kw)

    def wait(self, path, field, pending, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            status, value, _ = self.get(path)
            if status == 200 and value.get(field) != pending:
                return value
            time.sleep(0.2)
        return self.get(path)[1]

    def stop(self):
        if self.process.poll() is not None:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def long_run(server):
    """Stage 1's stored replay and 300000 passes after its end, with its true end line:
    a run that verifies after some seconds of simulation."""
    replay = text(os.path.join(REPLAYS, "stage1.txt")) + "- 300000\nend 300988 00000000\n"
    path = os.path.join(server.folder, "long.txt")
    with open(path, "w") as f:
        f.write(replay)
    stage1 = server.get("/api/stages?q=stage%201")[1]["stages"][0]["id"]
    answer = subprocess.run([os.path.join(BUILD, "spellrun-verify"), "--data", BUILD, "run", path,
                             stage1], capture_output=True, text=True).stdout
    digest = re.search(r"played, 300988 passes and ([0-9a-f]{8})", answer).group(1)
    return replay.replace("00000000", digest)


def player(server, name, address=None):
    headers = {"X-Forwarded-For": address} if address else None
    status, value, _ = server.post("/api/players", {"name": name}, headers=headers)
    check(status == 201 and len(value.get("key", "")) == 64, f"a new player {name}: {status} {value}")
    return value["key"]


def stage_body(tiles, enemies="empty_enemypos.txt", **more):
    body = {"title": "A flat field", "description": "Walk to the end.",
            "stage": text(os.path.join(FIXTURES, tiles)),
            "enemies": text(os.path.join(FIXTURES, enemies))}
    body.update(more)
    return body


def players_and_names(server):
    key = player(server, "Ana")
    status, value, _ = server.get("/api/players/me", key=key)
    check(status == 200 and value["name"] == "Ana", f"me: {value}")
    check(server.get("/api/players/me", key="0" * 64)[0] == 401, "an unknown key is 401")
    check(server.get("/api/players/me")[0] == 401, "no key is 401")
    # Names: unique (letters compared without case), length-limited, no
    # control characters or markup; a refused name never makes a player.
    for name, status in [("ana", 409), ("", 400), ("x" * 33, 400), ("é" * 32, 201),
                         ("a\u0007b", 400), ("<b>bold</b>", 400), ("Tom & Jerry", 400),
                         ("\u202eevil", 400), (" padded", 400), ("名前", 201)]:
        got, value, _ = server.post("/api/players", {"name": name})
        check(got == status, f"the name {name!r}: {got} {value}, wanted {status}")
    return key


def hostile_bodies(server, key):
    # Huge, binary, the wrong type, deep JSON: refused, bounded, and the server goes on.
    cases = [
        (b"x" * (2 << 20), 413, "a body past the limit"),
        (b"\x89PNG\r\n\x1a\n\x00\x00\xff\xfe", 400, "binary"),
        (b"[1, 2, 3]", 400, "an array"),
        (b"{\"name\": 5}", 400, "a number for a name"),
        (b"[" * 100000 + b"]" * 100000, 400, "deep JSON"),
        (b"{\"name\": \"\xff\xfe\"}", 400, "not UTF-8"),
        (b"", 400, "no body"),
    ]
    for raw, status, what in cases:
        got, value, _ = server.request("POST", "/api/players", raw=raw)
        check(got == status, f"{what}: {got}, wanted {status}")
    got, value, _ = server.post("/api/stages", {"title": 7, "stage": "", "enemies": ""}, key=key)
    check(got == 400 and "title" in value["reason"], f"a title of the wrong type: {got} {value}")
    got, value, _ = server.post("/api/stages", stage_body("flat_stage.txt", title="x" * 81), key=key)
    check(got == 400, f"a title too long: {got}")
    got, value, _ = server.post("/api/stages", stage_body("flat_stage.txt", licence="mine"), key=key)
    check(got == 400 and "licence" in value["reason"], f"an unknown licence: {got} {value}")
    got, _, _ = server.post("/api/stages", stage_body("flat_stage.txt"))
    check(got == 401, f"an upload without a key: {got}")
    check(server.get("/health")[0] == 200, "the server still answers after hostile bodies")


def checker_finding(server, key):
    # A comma at a line's end: refused with the checker's finding and its line.
    status, value, _ = server.post("/api/stages", stage_body("comma_stage.txt", title="Comma"), key=key)
    check(status == 202 and value["state"] == "pending", f"upload: {status} {value}")
    stage = server.wait(f"/api/stages/{value['id']}", "state", "pending", 60)
    check(stage["state"] == "refused" and stage["reason"].startswith("stage.txt:3: a comma")
          and stage["finding"]["line"] == 3, f"the checker's finding: {stage}")
    check(server.get(f"/api/stages?q=comma")[1]["stages"] == [], "a refused stage is not listed")
    return value["id"]


def runs(server, key, other_key):
    replay = text(os.path.join(REPLAYS, "stage1.txt"))
    status, value, _ = server.post("/api/runs", {"stage": 1, "replay": replay}, key=key)
    check(status == 202, f"a run of stage 1: {status} {value}")
    run = server.wait(f"/api/runs/{value['id']}", "state", "pending", 60)
    check(run["state"] == "verified" and run["passes"] == 988 and run["health"] == 50,
          f"the stored replay of stage 1 is verified with its passes: {run}")
    status, again, _ = server.post("/api/runs", {"stage": 1, "replay": replay}, key=key)
    check(status == 200 and again["id"] == value["id"], "the same run again is the same id")
    status, _, _ = server.post("/api/runs", {"stage": 1, "replay": replay}, key=other_key)
    check(status == 409, f"another player's replay is not taken: {status}")
    # One input changed: it no longer does what it claims. Another stage named: refused.
    changed = replay.replace("RJ 6\nR 84", "RJ 6\nR 83", 1)
    cases = [(changed, 1, "does not match what it claims"),
             (replay.replace("start stage 1", "start stage 2"), 1, "names the game's stage 2"),
             (replay.replace("keys\n", "stage-id " + "ab" * 32 + "\nkeys\n"), 1, "names another stage"),
             (replay.replace("keys\n", "rules 2\nkeys\n"), 1, "rules version 2"),
             (replay.replace("start stage 1", "start title"), 1, "begins at the title"),
             ("\n".join(replay.split("\n")[:12]) + "\n", 1, "before the stage's end"),
             ("not a replay", 1, "not a replay")]
    for text_, stage, reason in cases:
        status, value, _ = server.post("/api/runs", {"stage": stage, "replay": text_}, key=other_key)
        check(status == 202, f"a run to refuse ({reason}): {status} {value}")
        got = server.wait(f"/api/runs/{value['id']}", "state", "pending", 60)
        check(got["state"] == "refused" and reason in got.get("reason", ""),
              f"refused because it {reason}: {got}")
    stage1 = server.get("/api/stages?q=stage%201")[1]["stages"][0]
    check(stage1["shipped"] == 1, f"the game's stage 1 is listed: {stage1}")
    status, board, _ = server.get(f"/api/stages/{stage1['id']}/leaderboard")
    check(status == 200 and [r["passes"] for r in board["runs"]] == [988]
          and board["runs"][0]["time"] == "0:16.46", f"the leaderboard: {board}")
    check(stage1.get("best") == {"passes": 988, "time": "0:16.46"}, f"the list's best time: {stage1}")
    status, body, response = server.get(board["runs"][0]["replay"])
    check(status == 200 and body.decode() == replay, "the run's replay downloads as sent")
    check("immutable" in response.getheader("Cache-Control", ""), "a replay is immutable")
    # Played at a slower pace: verified, on the assisted board of its own.
    slow = replay.replace("keys\n", "speed 50\nkeys\n")
    status, value, _ = server.post("/api/runs", {"stage": 1, "replay": slow}, key=other_key)
    got = server.wait(f"/api/runs/{value['id']}", "state", "pending", 60)
    check(got["state"] == "verified" and got["assisted"] and got["speed"] == 50, f"assisted: {got}")
    assisted = server.get(f"/api/stages/{stage1['id']}/leaderboard?board=assisted")[1]["runs"]
    check([(r["player"], r["speed"]) for r in assisted] == [("Bo", 50)], f"the assisted board: {assisted}")
    status, board, _ = server.get(f"/api/stages/{stage1['id']}/leaderboard")
    check([r["player"] for r in board["runs"]] == ["Ana"], "the main board holds no assisted run")
    # Slowed down partway: a speed line among the passes makes it assisted too.
    lines = replay.split("\n")
    partway = "\n".join(lines[:lines.index("keys") + 5] + ["speed 70"] + lines[lines.index("keys") + 5:])
    status, value, _ = server.post("/api/runs", {"stage": 1, "replay": partway}, key=other_key)
    got = server.wait(f"/api/runs/{value['id']}", "state", "pending", 60)
    check(got["state"] == "verified" and got["assisted"] and got["speed"] == 70,
          f"slowed partway, assisted: {got}")
    board = server.get(f"/api/stages/{stage1['id']}/leaderboard")[1]
    check([r["player"] for r in board["runs"]] == ["Ana"], "the main board holds no run slowed partway")
    return stage1["id"]


def files_and_browsing(server, key, other_key, stage1):
    status, body, response = server.get(f"/api/stages/{stage1}/stage.txt")
    etag = response.getheader("ETag")
    check(status == 200 and body.count(b"\n") == 20 and etag == f'"{stage1}-stage"',
          f"the stage file by id: {status} {etag}")
    check("immutable" in response.getheader("Cache-Control"), "a stage file is immutable")
    status, _, _ = server.get(f"/api/stages/{stage1}/stage.txt", headers={"If-None-Match": etag})
    check(status == 304, f"a file already held is not sent again: {status}")
    status, placement, _ = server.get(f"/api/stages/{stage1}/enemypos.txt")
    import hashlib
    check(hashlib.sha256(body + placement).hexdigest() == stage1,
          "a stage's id is the SHA-256 of its two files as served")
    for query, wanted in [("sort=newest", 7), ("sort=difficulty", 7), ("sort=plays", 7),
                          ("sort=rating", 7), ("q=STAGE", 7), ("q=%25", 0), ("limit=2", 2)]:
        status, value, _ = server.get(f"/api/stages?{query}")
        check(status == 200 and len(value["stages"]) == wanted, f"list {query}: {len(value['stages'])}")
    check(server.get("/api/stages?sort=worst")[0] == 400, "an unknown sort is 400")
    check(server.get("/api/stages/" + "0" * 64)[0] == 404, "an unknown stage is 404")
    check(server.get("/api/stages/nothex")[0] == 404, "a malformed id is 404")
    # Ratings (one per player), plays (one a day), and their order.
    for who, stars in [(key, 5), (key, 4), (other_key, 2)]:
        status, value, _ = server.post(f"/api/stages/{stage1}/rating", {"stars": stars}, key=who)
    check(status == 200 and value["rating"] == {"count": 2, "average": 3.0}, f"ratings: {value}")
    check(server.post(f"/api/stages/{stage1}/rating", {"stars": 6}, key=key)[0] == 400, "six stars")
    for who in [key, key, other_key]:
        status, value, _ = server.post(f"/api/stages/{stage1}/plays", key=who)
    check(status == 200 and value["plays"] == 2, f"plays: {value}")
    first = server.get("/api/stages?sort=plays")[1]["stages"][0]
    check(first["id"] == stage1 and first["plays"] == 2, "most played first")
    check(server.get("/api/stages?sort=rating")[1]["stages"][0]["id"] == stage1, "best rated first")


def flags_and_moderation(server, moderator):
    # Flagged by two distinct players (the test's setting): hidden until a moderator looks.
    keys = [player(server, f"Flagger {i}", f"198.51.100.{i + 1}") for i in range(2)]
    target = server.get("/api/stages?q=stage%202")[1]["stages"][0]["id"]
    for k in [keys[0], keys[0]]:
        status, value, _ = server.post(f"/api/stages/{target}/flag", {"reason": "<script>"}, key=k)
    check(status == 200 and value == {"flags": 1, "hidden": False}, f"one player flags once: {value}")
    status, value, _ = server.post(f"/api/stages/{target}/flag", {"reason": "rude"}, key=keys[1])
    check(value["hidden"] and all(s["id"] != target for s in server.get("/api/stages")[1]["stages"]),
          "hidden once flagged by enough players")
    status, _, _ = server.post(f"/api/stages/{target}/moderation", {"action": "show"}, key=keys[0])
    check(status == 403, f"a player is not a moderator: {status}")
    status, value, _ = server.post(f"/api/stages/{target}/moderation", {"action": "show"}, key=moderator)
    check(status == 200 and not value["hidden"], f"a moderator shows it again: {status} {value}")
    check(server.post(f"/api/stages/{target}/moderation", {"action": "burn"}, key=moderator)[0] == 400,
          "an unknown action")


def withdraw(server, maker, other, stage_id):
    check(server.request("DELETE", f"/api/stages/{stage_id}", key=other)[0] == 403,
          "only the maker withdraws")
    status, value, _ = server.request("DELETE", f"/api/stages/{stage_id}", key=maker)
    check(status == 200 and value["state"] == "withdrawn", f"withdrawn: {value}")
    check(server.get(f"/api/stages/{stage_id}/stage.txt")[0] == 410, "a withdrawn stage's files are gone")


def rate_limits(server):
    # Two players an hour from one address (the client the trusted proxy
    # names), then 429; another address is not held back.
    proxy = {"X-Forwarded-For": "192.0.2.1, 203.0.113.9"}
    for n in range(3):
        status, value, response = server.post("/api/players", {"name": f"Limit {n}"}, headers=proxy)
    check(status == 429 and response.getheader("Retry-After"), f"a third player within the hour: {status}")
    status, _, _ = server.post("/api/players", {"name": "Elsewhere"},
                               headers={"X-Forwarded-For": "203.0.113.10"})
    check(status == 201, f"another address: {status}")


def slow_clients(server):
    # Idle and half-sent requests hold sockets, never threads: one address
    # gets a bounded number of connections, and everyone else is answered.
    held = []
    for _ in range(40):
        s = socket.create_connection(("127.0.0.1", server.port))
        s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n")  # the head never ends
        held.append(s)
    start = time.time()
    other = socket.socket()
    other.bind(("127.0.0.2", 0))
    other.settimeout(5)
    other.connect(("127.0.0.1", server.port))
    other.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    answer = other.recv(100)
    check(answer.startswith(b"HTTP/1.1 200") and time.time() - start < 3,
          f"another client is answered while 40 hang: {answer[:20]}")
    other.close()
    refused = 0
    for s in held:
        s.settimeout(0.5)
        try:
            if s.recv(1) == b"":
                refused += 1
        except (socket.timeout, ConnectionResetError):
            pass
        s.close()
    check(refused >= 40 - 32, f"connections past 32 from one address are closed: {refused} of 40")


def web_files(server, folder):
    # --web DIR: the browser build at /, its files with their types; nothing
    # outside the folder, hidden or linked out of it.
    for path, status, body, kind in [("/", 200, b"<html>page</html>", "text/html"),
                                     ("/spellrun.wasm", 200, b"\0asm", "application/wasm"),
                                     ("/../settings", 404, None, None), ("/.hidden", 404, None, None),
                                     ("/out", 404, None, None), ("/missing.js", 404, None, None)]:
        got, value, response = server.get(path)
        check(got == status and (body is None or value == body) and
              (kind is None or response.getheader("Content-Type", "").startswith(kind)),
              f"the page's {path}: {got} {response.getheader('Content-Type')}")


def health_and_metrics(server):
    status, value, _ = server.get("/health")
    check(status == 200 and value["database"] == "ok" and value["schema"] >= 1, f"health: {value}")
    status, body, _ = server.get("/metrics")
    body = body.decode()
    for name in ["spellrun_requests_total{status=\"2xx\"}", "spellrun_request_seconds_bucket",
                 "spellrun_jobs_total{outcome=\"refused\"}", "spellrun_jobs_waiting{state=\"queued\"}"]:
        check(name in body, f"/metrics has {name}")
    # A page of another origin may use the API: a preflight is answered, every
    # answer allows any origin (the key is a header the page sets, not a cookie).
    status, _, response = server.request("OPTIONS", "/api/runs", record=False,
                                         headers={"Origin": "https://mirror.example",
                                                  "Access-Control-Request-Method": "POST"})
    check(status == 204 and "Authorization" in response.getheader("Access-Control-Allow-Headers", ""),
          f"a preflight: {status}")
    check(server.get("/api/stages")[2].getheader("Access-Control-Allow-Origin") == "*",
          "any origin may read the API")
    check(server.get("/nothing/here")[0] == 404, "an unknown path")
    check(server.request("PUT", "/api/stages")[0] == 405, "an unknown method")


def documented_routes():
    # docs/API.md: one "### METHOD /path" heading per route, and every status
    # a route answers in its table.
    doc = text(os.path.join(SOURCE, "docs/API.md"))
    routes = set(re.findall(r"^### (GET|POST|DELETE) (/\S*)", doc, re.M))
    served = set()
    for line in text(os.path.join(SOURCE, "server/exchange.cpp")).splitlines():
        m = re.search(r'http\.Route\("(\w+)", "([^"]+)"', line)
        if m:
            served.add((m.group(1), m.group(2)))
    check(routes == served, f"docs/API.md and the server list the same routes: "
          f"only documented {routes - served}, only served {served - routes}")
    not_asked = {f"{m} {p}" for m, p in served} - asked
    check(not not_asked, f"every route is asked by a case: {not_asked}")


def fairness(server, key, other, reader):
    # Upload -> verified -> listed with the human model's figure and the
    # maker's clear; the same stage again is the same id; one the bot cannot
    # finish is refused. The clear: Right held from the start of a flat stage.
    import hashlib
    flat_id = hashlib.sha256((text(os.path.join(FIXTURES, "flat_stage.txt")) +
                              text(os.path.join(FIXTURES, "empty_enemypos.txt"))).encode()).hexdigest()
    clear = (f"spellrun replay 1\nstart stage 1\nstage-id {flat_id}\nrules 1\nkeys\nR 1200\n")
    title = "Flat <b>&</b> \"easy\""
    status, value, _ = server.post("/api/stages", stage_body("flat_stage.txt", title=title, clear=clear),
                                   key=key)
    check(value.get("id") == flat_id, f"the id is the SHA-256 of the files as written: {value}")
    check(status == 202, f"upload: {status} {value}")
    status, again, _ = server.post("/api/stages", stage_body("flat_stage.txt", title="Twice"), key=key)
    check(again["id"] == value["id"], "the same stage uploaded twice is one id")
    status, pit, _ = server.post("/api/stages", stage_body("pit_stage.txt", title="Pit"), key=key)
    # Pits of four tiles between pillars of one: the bot lands on every
    # pillar, a person's uneven timing too often misses one.
    status, pillars, _ = server.post("/api/stages", stage_body("pillars_stage.txt", title="Pillars"),
                                     key=key)
    stage = reader.wait(f"/api/stages/{value['id']}", "state", "pending", 900)
    check(stage["state"] == "listed" and stage["difficulty"] == 100 and stage["playings"]["of"] == 50,
          f"listed with its difficulty: {stage}")
    refused = reader.wait(f"/api/stages/{pit['id']}", "state", "pending", 900)
    check(refused["state"] == "refused" and refused["reason"].startswith("the bot cannot finish: ")
          and "pit" in refused["reason"], f"the bot cannot finish: {refused}")
    unfair = reader.wait(f"/api/stages/{pillars['id']}", "state", "pending", 900)
    check(unfair["state"] == "refused" and
          re.fullmatch(r"fair for \d+ % of human-like playings, 80 % needed", unfair["reason"]) and
          unfair["difficulty"] < 80, f"unfair: {unfair}")
    status, body, _ = server.get(f"/api/stages/{value['id']}/stage.txt")
    check(body.decode() == text(os.path.join(FIXTURES, "flat_stage.txt")), "its files download by id")
    check(stage["cleared_by_maker"] and stage["title"] == title,
          "cleared by its maker; the title stored as written")
    # The static index for a mirror: the listed stages, their files by id,
    # and the titles escaped in the page.
    mirror = tempfile.mkdtemp(prefix="spellrun-mirror-")
    Server.folders.append(mirror)
    subprocess.run([os.path.join(BUILD, "spellrun-server"), "--write-index", mirror,
                    "--database", DATABASE], check=True, capture_output=True)
    index = json.loads(text(os.path.join(mirror, "index.json")))
    check(flat_id in [s["id"] for s in index["stages"]] and len(index["stages"]) == 8,
          f"the index holds the listed stages: {len(index['stages'])}")
    check(text(os.path.join(mirror, f"api/stages/{flat_id}/stage.txt")) ==
          text(os.path.join(FIXTURES, "flat_stage.txt")), "the mirror's files by id")
    page = text(os.path.join(mirror, "index.html"))
    check("Flat &lt;b&gt;&amp;&lt;/b&gt; &quot;easy&quot;" in page and "<b>" not in page,
          "the index page escapes what makers wrote")
    board = reader.get(f"/api/stages/{flat_id}/leaderboard")[1]["runs"]
    check([r["player"] for r in board] == ["Ana"] and board[0]["passes"] > 900,
          f"the maker's clear is on the leaderboard: {board}")
    # A run of another player on the listed stage, and one of another stage.
    status, run, _ = server.post("/api/runs", {"stage": flat_id, "replay": clear.replace("1200", "1100")},
                                 key=other)
    got = server.wait(f"/api/runs/{run['id']}", "state", "pending", 60)
    check(got["state"] == "verified" and got["passes"] == board[0]["passes"], f"a run of a shared stage: {got}")
    other_stage = clear.replace(flat_id, "cd" * 32)
    status, run, _ = server.post("/api/runs", {"stage": flat_id, "replay": other_stage}, key=other)
    got = server.wait(f"/api/runs/{run['id']}", "state", "pending", 60)
    check(got["state"] == "refused" and "names another stage" in got["reason"], f"another stage: {got}")


def main():
    settings = ("flags-to-hide 2\nplayers-per-hour-per-address 40\n")
    server = Server(settings, workers=1)
    # On PostgreSQL a second server process with a worker of its own: the
    # uploads go to one, the reads to the other, and the jobs to either.
    reader = Server(settings, workers=1) if FAIRNESS else server
    try:
        key = players_and_names(server)
        other = player(server, "Bo")
        if FAIRNESS:
            fairness(server, key, other, reader)
        else:
            more_cases(server, settings, key, other)
    finally:
        server.stop()
        reader.stop()
        if failures:
            print(server.log_text()[-4000:])
        Server.remove_folders()
    print(f"{len(failures)} failed" if failures else "all cases passed")
    sys.exit(1 if failures else 0)


def more_cases(server, settings, key, other):
    try:
        moderator = player(server, "Moderator")
        hostile_bodies(server, key)
        finding = checker_finding(server, key)
        stage1 = runs(server, key, other)
        files_and_browsing(server, key, other, stage1)
        server.stop()
        # Again with the moderator's key in the settings and tight limits.
        import hashlib
        page = tempfile.mkdtemp(prefix="spellrun-page-")
        Server.folders.append(page)
        for name, content in [("index.html", b"<html>page</html>"), ("spellrun.wasm", b"\0asm"),
                              (".hidden", b"secret")]:
            with open(os.path.join(page, name), "wb") as f:
                f.write(content)
        os.symlink("/etc/passwd", os.path.join(page, "out"))
        server = Server(settings.replace("40", "2") + "trusted-proxy 127.0.0.1\nmoderator " +
                        hashlib.sha256(moderator.encode()).hexdigest() + "\n", extra=("--web", page))
        web_files(server, page)
        flags_and_moderation(server, moderator)
        withdraw(server, key, other, finding)
        rate_limits(server)
        slow_clients(server)
        health_and_metrics(server)
        documented_routes()
    finally:
        server.stop()
        if failures:
            print(server.log_text()[-4000:])


main()
