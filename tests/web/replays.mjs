// Every stored play-test replay, played in the browser, ends with the same
// play digest as on the headless platform: the same game, compiled twice.
// The headless player (spellrun_replay_end) gives each replay's end line;
// the browser plays a copy of the replay that carries it (?replay=, with
// fast passes), and the game itself says on stderr whether it ended as the
// run did.
//   node replays.mjs SITE REPLAY_END DATA REPLAY...
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {LaunchBrowser, Log, OpenPage, Serve, WaitFor} from './session.mjs';

const [site, replayEnd, data, ...replays] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'spellrun-web-replays-'));
const ends = execFileSync(replayEnd, [data, ...replays], {encoding: 'utf8'}).trim().split('\n');
const {server, base} = await Serve({'/replays/': work, '/': site});
const browser = await LaunchBrowser();
let failures = 0;
try {
  for (const line of ends) {
    const [file, , seed, , digest] = line.split(' ');
    const name = basename(file);
    let text = readFileSync(file, 'utf8');
    if (!/^random /m.test(text)) text = text.replace(/^(start .*)$/m, `$1\nrandom ${seed}`);
    // The end line counts the passes of the lines above it.
    const keys = text.slice(text.search(/^keys$/m)).split('\n').slice(1);
    const passes = keys.reduce((n, l) => n + (/^\S+ (\d+)/.exec(l) ? Number(RegExp.$1) : 0), 0);
    writeFileSync(join(work, name), text + `end ${passes} ${digest}\n`);
    const page = await OpenPage(browser);
    await page.goto(`${base}/?mute&fast=100&replay=replays/${name}`);
    await WaitFor(page, () => window.spellrunEnded, 120, `${name} to end`).catch((error) => {
      page.lines.forEach((l) => console.log(`  ${l.type}: ${l.text}`));
      throw error;
    });
    const said = page.lines.filter((l) => l.text.startsWith('spellrun: replay')).map((l) => l.text);
    const same = said.some((t) => t.startsWith('spellrun: replay ended as the run did'));
    if (!said.length) page.lines.forEach((l) => console.log(`  ${l.type}: ${l.text}`));
    Log(`${name}: headless digest ${digest}; browser: ${said.join(' | ') || 'nothing'}` +
        `: ${same ? 'same' : 'DIFFERENT'}`);
    if (!same) failures++;
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
console.log(`${ends.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
