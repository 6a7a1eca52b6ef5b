// A replay watched in the page (?replay=), by real key events: ↑ twice plays
// it at four passes a picture, P pauses it, → then plays one pass at a time,
// P goes on; either way it ends as the headless platform's play of it does
// (the same play digest), in far fewer pictures at 4x.
//   node viewer.mjs SITE REPLAY_END DATA REPLAY
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {LaunchBrowser, Log, OpenPage, Serve, WaitFor} from './session.mjs';

const [site, replayEnd, data, replay] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'spellrun-web-viewer-'));
const Sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;
function Check(ok, what) {
  Log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
}

// The replay with the seed and end line of the headless platform's play.
const [, , seed, , digest] = execFileSync(replayEnd, [data, replay], {encoding: 'utf8'})
  .trim().split(' ');
let text = readFileSync(replay, 'utf8');
if (!/^random /m.test(text)) text = text.replace(/^(start .*)$/m, `$1\nrandom ${seed}`);
const keys = text.slice(text.search(/^keys$/m)).split('\n').slice(1);
const passes = keys.reduce((n, l) => n + (/^\S+ (\d+)/.exec(l) ? Number(RegExp.$1) : 0), 0);
const name = basename(replay);
writeFileSync(join(work, name), text + `end ${passes} ${digest}\n`);

const {server, base} = await Serve({'/replays/': work, '/': site});
const browser = await LaunchBrowser();

async function Press(page, key, times = 1) {
  for (let i = 0; i < times; i++) {
    await page.keyboard.down(key);
    await Sleep(150);
    await page.keyboard.up(key);
    await Sleep(200);
  }
}
const Shown = (page) => page.evaluate(() => Module.spellrunStats().passes);

async function Watch(what, viewer) {
  const page = await OpenPage(browser);
  await page.goto(`${base}/?mute&replay=replays/${name}`);
  await WaitFor(page, () => window.Module && Module.spellrunStats &&
                            Module.spellrunStats().firstShown > 0, 60, 'the first picture');
  await viewer(page);
  await WaitFor(page, () => window.spellrunEnded, 120, `${what}: the end`);
  const said = page.lines.filter((l) => l.text.startsWith('spellrun: replay')).map((l) => l.text);
  Check(said.some((t) => t.startsWith('spellrun: replay ended as the run did')),
        `${what}: the headless digest ${digest} (${said.join(' | ') || 'nothing said'})`);
  const shown = await Shown(page);
  await page.close();
  return shown;
}

try {
  const fast = await Watch('at 4x', async (page) => {
    await Press(page, 'ArrowUp', 2);
  });
  Check(fast < passes * 0.4, `at 4x: ${fast} pictures for ${passes} passes`);
  await Watch('paused and stepped', async (page) => {
    await Sleep(1000);
    await Press(page, 'p');
    await Sleep(300);
    const before = await page.evaluate(() => Module.spellrunStats().passes);
    await Press(page, 'ArrowRight', 5);
    const after = await page.evaluate(() => Module.spellrunStats().passes);
    Check(after > before, `paused, the pictures go on (${before} then ${after})`);
    await Press(page, 'p');
  });
} catch (error) {
  Check(false, String(error && error.stack || error));
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
Log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
