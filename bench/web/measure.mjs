// The page in headless chromium, measured from outside the game, next to a
// bare canvas page (bare.html: the same canvas, one full-window picture a
// frame):
//   - navigation to the first drawn title frame (median of three loads);
//   - the download, whole and gzip-compressed;
//   - a first visit at 2 MiB/s (the browser's network throttled, nothing
//     kept from before), from a static host that sends every file as it is
//     and from tools/web/serve.mjs (gzip), and a reload from the latter: the
//     bytes that came over the network before the first title frame, and
//     the time to it;
//   - for the title, a stretch of play (walking right and left, hopping and
//     casting, with sound) and the bare page: passes (or frames) per
//     second, the longest gap between two, and CPU per frame: the page's
//     main thread (the DevTools task time) and all of chromium's processes
//     (from /proc: renderer, GPU and browser processes, audio included).
//   node measure.mjs SITE [seconds of play, default 60]
import {readdirSync, readFileSync, statSync} from 'node:fs';
import {gzipSync} from 'node:zlib';
import {join} from 'node:path';
import {cpus, loadavg} from 'node:os';
import {LaunchBrowser, OpenPage, Serve, WaitFor} from '../../tests/web/session.mjs';

const [site, playSeconds = '60'] = process.argv.slice(2);
const seconds = Number(playSeconds);
const titleSeconds = Math.min(10, seconds);
const here = new URL('.', import.meta.url).pathname;
const {server, base} = await Serve({'/bench/': here, '/': site});
const plainHost = await Serve({'/': site}, 0, {compress: false});
const Throughput = 2 * 1048576;  // bytes a second
const ticksPerSecond = 100;  // USER_HZ

// CPU seconds of the browser and every process beneath it.
function BrowserCpu(rootPid) {
  const parent = new Map();
  const ticks = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {}
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === rootPid) {
        total += t;
        break;
      }
      if (!parent.has(p)) break;
    }
  }
  return total / ticksPerSecond;
}

async function TaskSeconds(client) {
  const {metrics} = await client.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

// Figures of one phase: `count` reads passes or frames in the page.
async function Phase(browser, page, client, count, wait) {
  const before = await page.evaluate(count, true);
  const cpu0 = BrowserCpu(browser.process().pid), task0 = await TaskSeconds(client);
  await wait();
  const after = await page.evaluate(count, false);
  const cpu1 = BrowserCpu(browser.process().pid), task1 = await TaskSeconds(client);
  const frames = after.count - before.count;
  const span = (after.time - before.time) / 1000;
  return {rate: frames / span, gap: after.longestGap, task: 1000 * (task1 - task0) / frames,
          cpu: 1000 * (cpu1 - cpu0) / frames, share: 100 * (cpu1 - cpu0) / span};
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const Passes = (phase) => {
  const s = Module.spellrunStats(phase ? 'phase' : undefined);
  return {count: s.passes, time: s.last, longestGap: s.longestGap};
};

// Walks right and left in turns, hopping all the time and casting twice a
// second, until told to stop.
async function Play(page, ms) {
  const end = Date.now() + ms;
  await page.keyboard.down('x');
  for (let turn = 0; Date.now() < end; turn++) {
    const direction = turn % 2 ? 'ArrowLeft' : 'ArrowRight';
    await page.keyboard.down(direction);
    for (let i = 0; i < 3 && Date.now() < end; i++) {
      await page.keyboard.down('s');
      await sleep(200);
      await page.keyboard.up('s');
      await sleep(300);
    }
    await page.keyboard.up(direction);
  }
  await page.keyboard.up('x');
}

// A visit at the given throughput: the bytes received (headers and
// bodies, as sent) before the first title frame is shown, and the time from
// the navigation to it. `page` may be one that visited before (a reload).
async function Visit(page, url) {
  const client = await page.target().createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.emulateNetworkConditions', {
    offline: false, latency: 20, downloadThroughput: Throughput, uploadThroughput: Throughput});
  let offset = null;  // wall time less the network's clock, in seconds
  const events = [];  // {time, bytes}
  client.on('Network.requestWillBeSent', (e) => {
    if (offset === null) offset = e.wallTime - e.timestamp;
  });
  client.on('Network.dataReceived', (e) => events.push({id: e.requestId, time: e.timestamp,
                                                         bytes: e.encodedDataLength}));
  client.on('Network.loadingFinished', (e) => events.push({id: e.requestId, time: e.timestamp,
                                                            bytes: e.encodedDataLength, whole: true}));
  await page.goto(url);
  const shown = await WaitFor(page, () => Module.spellrunStats && Module.spellrunStats().firstShown &&
                                          {at: performance.timeOrigin + Module.spellrunStats().firstShown,
                                           ms: Module.spellrunStats().firstShown}, 120, 'the title');
  await client.detach();
  // Per request: its whole length once finished by then, else what came.
  const title = shown.at / 1000 - offset;
  const byRequest = new Map();
  for (const e of events) {
    if (e.time > title) continue;
    const got = byRequest.get(e.id) || {streamed: 0, whole: null};
    if (e.whole) got.whole = e.bytes;
    else got.streamed += e.bytes;
    byRequest.set(e.id, got);
  }
  let bytes = 0;
  for (const got of byRequest.values()) bytes += got.whole !== null ? got.whole : got.streamed;
  return {bytes, ms: shown.ms};
}

const rows = [];
const visits = [];
const browser = await LaunchBrowser();
try {
  for (const [what, at] of [['first visit, a static host sending files as they are', plainHost.base],
                            ['first visit, tools/web/serve.mjs (gzip)', base]]) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    visits.push([what, await Visit(page, `${at}/`)]);
    if (at === base) {
      visits.push(['reload, tools/web/serve.mjs', await Visit(page, `${at}/`)]);
    }
    await context.close();
  }

  // Start-up: three loads.
  const starts = [];
  for (let i = 0; i < 3; i++) {
    const page = await OpenPage(browser);
    await page.goto(`${base}/?mute`);
    starts.push(await WaitFor(page, () => Module.spellrunStats && Module.spellrunStats().firstShown,
                              30, 'the title'));
    await page.close();
  }
  starts.sort((a, b) => a - b);

  const page = await OpenPage(browser);
  const client = await page.target().createCDPSession();
  await client.send('Performance.enable');
  await page.goto(`${base}/`);
  await WaitFor(page, () => Module.spellrunStats && Module.spellrunStats().passes > 120, 30, 'the game');
  await page.mouse.click(450, 600);  // sound on
  await WaitFor(page, () => Module.spellrunAudio().synthReady, 30, 'the synthesizer');
  rows.push(['spellrun, music', 'title',
             await Phase(browser, page, client, Passes, () => sleep(titleSeconds * 1000))]);
  await page.keyboard.down('x');
  await sleep(200);
  await page.keyboard.up('x');
  await sleep(1000);
  rows.push(['spellrun, music', 'play',
             await Phase(browser, page, client, Passes, () => Play(page, seconds * 1000))]);
  const lines = page.lines.filter((l) => l.type === 'error' || l.type === 'warning');
  await page.close();

  const bare = await OpenPage(browser);
  const bareClient = await bare.target().createCDPSession();
  await bareClient.send('Performance.enable');
  await bare.goto(`${base}/bench/bare.html`);
  await sleep(2000);
  await bare.evaluate(() => {
    window.longestGap = 0;
    let last = performance.now();
    const watch = () => {
      const now = performance.now();
      window.longestGap = Math.max(window.longestGap, now - last);
      last = now;
      requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  });
  const Frames = (phase) => {
    if (phase) window.longestGap = 0;
    return {count: window.frames, time: performance.now(), longestGap: window.longestGap};
  };
  rows.push(['bare canvas', 'picture',
             await Phase(browser, bare, bareClient, Frames, () => sleep(titleSeconds * 1000))]);
  if (lines.length) console.log('console:', lines.map((l) => l.text).join(' | '));

  // The download.
  let whole = 0, packed = 0;
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) {
        walk(path);
        continue;
      }
      const bytes = readFileSync(path);
      const zipped = gzipSync(bytes, {level: 9}).length;
      whole += bytes.length;
      packed += zipped;
    }
  };
  walk(site);
  const mb = (n) => (n / 1048576).toFixed(1) + ' MiB';

  console.log(`Spellrun in headless chromium (${cpus().length} cores, load ` +
              `${loadavg().map((l) => l.toFixed(2)).join(' ')}); ${seconds} s of play, ` +
              `${titleSeconds} s of title and of the bare page`);
  console.log();
  console.log('| run | phase | passes/s | longest gap | main thread per frame | ' +
              'all of chromium per frame | share of one core |');
  console.log('|---|---|---|---|---|---|---|');
  for (const [run, phase, f] of rows) {
    console.log(`| ${run} | ${phase} | ${f.rate.toFixed(2)} | ${f.gap.toFixed(1)} ms | ` +
                `${f.task.toFixed(2)} ms | ${f.cpu.toFixed(2)} ms | ${f.share.toFixed(1)} % |`);
  }
  const title = rows[0][2].cpu, play = rows[1][2].cpu, bareCpu = rows[2][2].cpu;
  console.log();
  console.log('| navigation to the first title frame | download (gzip) | ' +
              'title CPU per frame against the bare page | play CPU per frame against the bare page |');
  console.log('|---|---|---|---|');
  console.log(`| ${starts[1].toFixed(0)} ms (of ${starts.map((s) => s.toFixed(0)).join(', ')}) | ` +
              `${mb(whole)} (${mb(packed)}) | ${(title / bareCpu).toFixed(2)} x | ` +
              `${(play / bareCpu).toFixed(2)} x |`);
  console.log();
  console.log('| visit at 2 MiB/s | before the title | time to the title |');
  console.log('|---|---|---|');
  for (const [what, v] of visits) {
    console.log(`| ${what} | ${mb(v.bytes)} | ${(v.ms / 1000).toFixed(2)} s |`);
  }
} finally {
  await browser.close();
  server.close();
  plainHost.server.close();
}
