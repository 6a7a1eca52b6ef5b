// The stage exchange from the page, in headless chromium, against the real
// spellrun-server serving the page itself (--web), on a free port of
// 127.0.0.1; the server is started and stopped here, its database in a
// scratch folder:
//   1. a stage uploaded to the exchange is listed once verified;
//   2. the page, with no server named, uses the exchange that serves it: Tab
//      on the title lists the stage, its page opens, "play" downloads it and
//      the stage is played to its end with real key events;
//   3. the run is sent under a name typed in the page; the server verifies
//      it by playing it again natively, the passes the page counted (the
//      replay's own end line) and its own the same, so the browser and the
//      desktop played the very same game; it is first on the leaderboard;
//   4. that run raced as a ghost in the page: its ahead/behind time shows.
//   node exchange.mjs SITE SERVER ARTEFACTS
import {spawn} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {CanvasPixels, LaunchBrowser, Log, OpenPage, WaitFor} from './session.mjs';

const [site, serverProgram, artefacts] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'spellrun-web-exchange-'));
mkdirSync(artefacts, {recursive: true});
let failures = 0;
let server = null, browser = null, shown = null;

function Check(ok, what) {
  Log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
  return ok;
}
const Sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The server on a port of its own choosing; resolves to its address.
function StartServer() {
  return new Promise((resolve, reject) => {
    server = spawn(serverProgram, ['--listen', '127.0.0.1:0', '--database',
                                   `sqlite://${work}/exchange.sqlite`, '--workers', '2',
                                   '--web', site],
                   {env: {...process.env, XDG_DATA_HOME: join(work, 'server')},
                    stdio: ['ignore', 'pipe', 'pipe']});
    let said = '';
    const timer = setTimeout(() => reject(new Error(`no address within 10 s: ${said}`)), 10000);
    const take = (chunk) => {
      said += chunk;
      const found = said.match(/listening on (http:\/\/127\.0\.0\.1:\d+)\//);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    };
    server.stdout.on('data', take);
    server.stderr.on('data', take);
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${said}`)));
  });
}

async function Api(base, path, {method = 'GET', key = null, body = null} = {}) {
  const headers = {'Content-Type': 'application/json'};
  if (key) headers.Authorization = `Bearer ${key}`;
  const answer = await fetch(base + path, {method, headers, body: body && JSON.stringify(body),
                                           signal: AbortSignal.timeout(10000)});
  const text = await answer.text();
  try {
    return {status: answer.status, value: JSON.parse(text), text};
  } catch {
    return {status: answer.status, value: null, text};
  }
}

async function WaitForApi(base, path, check, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const got = await Api(base, path).catch(() => null);
    if (got && got.value && check(got.value)) return got.value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s (${got && got.text})`);
    await Sleep(500);
  }
}

async function Hold(page, key, ms) {
  await page.keyboard.down(key);
  await Sleep(ms);
  await page.keyboard.up(key);
}
async function Press(page, key, times = 1) {
  for (let i = 0; i < times; i++) {
    await Hold(page, key, 150);
    await Sleep(200);
  }
}

// The full health bar at the top left: a stage is being played (or, with
// false, it is not). Evaluated in the page, so it names nothing of this file.
function Playing(wanted = true) {
  const d = window.canvasPixels();
  const i = 4 * (8 * 900 + 10);
  return (d[i] < 60 && d[i + 1] > 200 && d[i + 2] < 60) === wanted;
}
// The ghost's ahead/behind time, green or red, in the middle of the top line.
function GhostTime() {
  const d = window.canvasPixels();
  let lit = 0;
  for (let y = 2; y < 32; y++) {
    for (let x = 250; x < 650; x++) {
      const i = 4 * (y * 900 + x), r = d[i], g = d[i + 1], b = d[i + 2];
      const green = Math.abs(r - 140) < 30 && g > 220 && Math.abs(b - 140) < 30;
      const red = r > 220 && Math.abs(g - 120) < 30 && Math.abs(b - 120) < 30;
      if (green || red) lit++;
    }
  }
  return lit > 20;
}

async function Shot(page, name) {
  await page.screenshot({path: join(artefacts, `${name}.png`)});
}

try {
  // --- 1. the exchange, and a stage uploaded to it ---
  const base = await StartServer();
  Log(`exchange at ${base}`);
  const maker = await Api(base, '/api/players', {method: 'POST', body: {name: 'Maker'}});
  const tiles = Array.from({length: 20}, (_, r) =>
    Array.from({length: 129}, () => (r >= 15 ? '1' : '0')).join(',') + '\n').join('');
  const enemies = Array.from({length: 20}, () =>
    Array.from({length: 129}, () => '0').join(',') + '\n').join('');
  const upload = await Api(base, '/api/stages', {method: 'POST', key: maker.value.key,
    body: {title: 'A flat field', description: 'Walk to its end.', stage: tiles, enemies}});
  const stage = upload.value.id;
  await WaitForApi(base, `/api/stages/${stage}`, (s) => s.state === 'listed', 240, 'listed');
  Log(`stage ${stage} listed`);

  // --- 2. listed in the page, downloaded and played ---
  browser = await LaunchBrowser();
  const page = await OpenPage(browser);
  shown = page;
  page.on('pageerror', (e) => page.lines.push({type: 'stack', text: String(e && e.stack)}));
  page.on('requestfinished', (r) => page.lines.push({type: 'request',
    text: `${r.method()} ${r.url()} ${r.response() && r.response().status()}`}));
  await page.evaluateOnNewDocument(`window.canvasPixels = ${CanvasPixels.toString()};`);
  await page.goto(`${base}/?mute`);
  await WaitFor(page, () => window.Module && Module.spellrunStats &&
                            Module.spellrunStats().firstShown > 0, 60, 'the title');
  await Press(page, 'Tab');
  await Sleep(1500);
  await Press(page, 'ArrowDown');
  await Press(page, 'ArrowRight');  // the players' stages
  await Press(page, 'ArrowDown', 2);
  await Sleep(500);
  await Shot(page, 'overlay');
  await Press(page, 'Enter');
  await Sleep(2000);
  await Press(page, 'Enter');  // play
  await WaitFor(page, Playing, 30, 'the stage played');
  Log('the stage downloaded and playing');
  await page.keyboard.down('ArrowRight');
  await WaitFor(page, Playing, 90, 'the end of the stage', false);
  await page.keyboard.up('ArrowRight');
  Log('the stage played to its end');

  // --- 3. the run sent and verified natively ---
  await Sleep(1000);
  await Press(page, 'ArrowDown');  // "send"
  await Press(page, 'Enter');
  await Sleep(1000);
  await page.keyboard.type('Paige', {delay: 120});
  await Press(page, 'Enter');
  const board = await WaitForApi(base, `/api/stages/${stage}/leaderboard`,
    (b) => b.runs && b.runs.length > 0, 120, 'the run on the leaderboard');
  const entry = board.runs[0];
  Check(entry.player === 'Paige' && entry.rank === 1, `first on the board: ${JSON.stringify(entry)}`);
  const run = await Api(base, `/api/runs/${entry.id}`);
  const replay = await fetch(base + entry.replay).then((r) => r.text());
  const end = replay.match(/^end (\d+) /m);
  // The end line counts the passes after the stage's start, as the server does.
  Check(run.value.state === 'verified' && end && Number(end[1]) === run.value.passes,
        `verified natively with the passes the page counted (the page ${end && end[1]}, the ` +
        `server ${run.value.passes})`);
  await Sleep(3000);
  await Shot(page, 'page');

  // --- 4. the run raced as a ghost ---
  // The cursor stayed on the second row, the "send" row before: now the
  // board's first entry, the run just sent.
  await Press(page, 'Enter');
  await WaitFor(page, Playing, 30, 'the race');
  await page.keyboard.down('ArrowRight');
  await Sleep(1500);
  Check(await WaitFor(page, GhostTime, 20, 'the ghost time').then(() => true, () => false),
        'the ghost\'s ahead/behind time over the race');
  await Shot(page, 'race');
  await page.keyboard.up('ArrowRight');
  const errors = page.lines.filter((l) => l.type === 'error');
  Check(errors.length === 0, `no error in the console${errors.length ? ': ' + errors[0].text : ''}`);
} catch (error) {
  Check(false, String(error && error.stack || error));
  if (shown) {
    await Shot(shown, 'failure').catch(() => {});
    writeFileSync(join(artefacts, 'console.txt'),
                  shown.lines.map((l) => `${l.type}: ${l.text}`).join('\n') + '\n');
  }
}
if (browser) await browser.close();
if (server) server.kill('SIGTERM');
rmSync(work, {recursive: true, force: true});
writeFileSync(join(artefacts, 'result.txt'), failures ? 'failed\n' : 'passed\n');
Log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
