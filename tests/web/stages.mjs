// Stages of one's own in the page, in headless chromium: "Import stages"
// takes an archive the desktop game exported (or a stage's two files), the
// game imports it as the page starts again and says so on the page, and
// after a reload "My stages" (M on the title, which with none there stays
// on the title) lists it; an archive that is broken, half a pair or too
// large is refused with the reason on the page and the stages already there
// stay; "Export" gives the game's archive of a stage as a download.
//   node stages.mjs SITE SPELLRUN DATA ARTIFACTS
import {execFileSync} from 'node:child_process';
import {closeSync, copyFileSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync,
        writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {
  CanvasPixels, Check, EndChecks, LaunchBrowser, Log, OpenPage, Serve, sleep, WaitFor
} from './session.mjs';

const [site, game, data, artifacts] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'spellrun-web-stages-'));
mkdirSync(artifacts, {recursive: true});
const {server, base} = await Serve({'/': site});
const browser = await LaunchBrowser();
const Stages = '/home/web_user/.local/share/spellrun/stages';

// The desktop game's export of a stage of its own, made in a home of its own.
const home = join(work, 'home');
const own = join(home, 'data', 'spellrun', 'stages');
mkdirSync(own, {recursive: true});
writeFileSync(join(own, 'stagemeadow.txt'), '/ title: Page meadow\n/ author: Ann\n/ look: 3\n' +
              readFileSync(join(data, 'mapdata', 'stage1.txt'), 'utf8'));
copyFileSync(join(data, 'mapdata', 'enemypos1.txt'), join(own, 'enemyposmeadow.txt'));
const archive = join(work, 'meadow.tar');
execFileSync(game, ['--export', 'meadow', archive], {
  env: {...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'),
        XDG_CONFIG_HOME: join(home, 'config')}});
const broken = join(work, 'broken.tar');
writeFileSync(broken, Buffer.alloc(2048, 'not an archive '));
const huge = join(work, 'huge.tar');
closeSync(openSync(huge, 'w'));
execFileSync('truncate', ['-s', `${64 * 1048576 + 1}`, huge]);

const Title = () => window.Module && Module.spellrunStats && Module.spellrunStats().firstShown > 0;
async function Key(page, key) {
  await page.mouse.move(450, 320);
  await page.keyboard.down(key);
  await sleep(150);
  await page.keyboard.up(key);
}
// My stages, opened from the title: its picture (saved for a person to see).
async function MyStages(page, name) {
  await Key(page, 'm');
  await sleep(1000);
  await page.screenshot({path: join(artifacts, `${name}.png`)});
  return page.evaluate(() => Array.from(window.canvasPixels()));
}
// Chooses files for "Import stages"; the page starts again unless it refuses.
async function Import(page, files) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#stages-import')]);
  await chooser.accept(files);
}
async function Answer(page) {
  return WaitFor(page, () => window.spellrunStagesDone && {
    ...window.spellrunStagesDone, shown: document.getElementById('said-text').textContent,
    title: document.getElementById('said-title').textContent}, 30, 'the game\'s answer');
}
const Own = (page) => page.evaluate((f) => FS.readdir(f).filter((n) => n[0] !== '.').sort(), Stages);

let page = null;
try {
  page = await OpenPage(browser);
  await page.evaluateOnNewDocument(`window.canvasPixels = ${CanvasPixels.toString()};`);
  await page.goto(`${base}/?mute`);
  await WaitFor(page, Title, 30, 'the title');
  const empty = await MyStages(page, 'my-stages-empty');

  // What the game takes, and what it refuses with its reason.
  const cases = [
    {what: 'the desktop\'s exported archive', files: [archive], done: true,
     said: /imported the stage meadow into/, own: ['enemyposmeadow.txt', 'stagemeadow.txt']},
    {what: 'a stage\'s two files', files: [join(own, 'stagemeadow.txt'), join(own, 'enemyposmeadow.txt')],
     done: true, said: /imported the stage meadow-2 into/,
     own: ['enemyposmeadow-2.txt', 'enemyposmeadow.txt', 'stagemeadow-2.txt', 'stagemeadow.txt']},
    {what: 'a broken archive', files: [broken], done: false, said: /broken\.tar is not an archive of one stage or one set: not a tar archive/},
    {what: 'half a pair', files: [join(own, 'stagemeadow.txt')], done: false, said: /stagemeadow\.txt has no enemyposmeadow\.txt beside it/},
  ];
  for (const c of cases) {
    await page.goto(`${base}/?mute`);
    await WaitFor(page, Title, 30, 'the title');
    await Promise.all([page.waitForNavigation(), Import(page, c.files)]);
    const answer = await Answer(page);
    const kept = await Own(page);
    const expected = c.own || cases[1].own;
    Check(answer.done === c.done && c.said.test(answer.shown) &&
          JSON.stringify(kept) === JSON.stringify(expected),
          `${c.what}: "${answer.title}" ${JSON.stringify(answer.shown)}; the folder holds ${kept}`);
    if (c === cases[2]) await page.screenshot({path: join(artifacts, 'refused.png')});
  }
  // Too large for the game: said at once, nothing started again.
  await page.goto(`${base}/?mute`);
  await WaitFor(page, Title, 30, 'the title');
  await Import(page, [huge]);
  const said = await WaitFor(page, () => !document.getElementById('updated').hidden &&
                             document.getElementById('updated').textContent, 10, 'the refusal');
  Check(/64 MB/.test(said) && await page.evaluate(Title), `an archive over 64 MB: ${JSON.stringify(said)}`);

  // Kept across a reload, and listed.
  await page.goto(`${base}/?mute`);
  await WaitFor(page, Title, 30, 'the title');
  const listed = await MyStages(page, 'my-stages-imported');
  let changed = 0;
  for (let i = 0; i < listed.length; i += 4) {
    if (Math.abs(listed[i] - empty[i]) + Math.abs(listed[i + 1] - empty[i + 1]) > 60) changed++;
  }
  Check(changed > 2000, `after a reload My stages lists the imported stages (${changed} pixels changed)`);

  // Export: the game's archive of a stage, as a download.
  await page.goto(`${base}/?mute`);
  await WaitFor(page, Title, 30, 'the title');
  const offered = await page.evaluate(() => Array.from(document.querySelectorAll('#stages-export option'))
      .map((o) => o.value).filter(Boolean));
  Check(JSON.stringify(offered) === '["meadow","meadow-2"]', `Export offers ${offered}`);
  await Promise.all([page.waitForNavigation(), page.select('#stages-export', 'meadow')]);
  const exported = await Answer(page);
  await page.screenshot({path: join(artifacts, 'exported.png')});
  const bytes = await page.evaluate(async () => {
    const link = document.getElementById('save-recording');
    if (link.hidden) return null;
    return {name: link.download, bytes: Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()))};
  });
  const tar = bytes ? Buffer.from(bytes.bytes) : Buffer.alloc(0);
  Check(exported.done && bytes && bytes.name === 'meadow.tar' &&
        tar.toString('latin1', 257, 262) === 'ustar' && tar.includes('stagemeadow.txt') &&
        tar.includes('/ title: Page meadow'),
        `Export gives the game's archive: ${JSON.stringify(exported.shown)}, ${bytes && bytes.name} ` +
        `(${tar.length} bytes)`);
  // The desktop takes it back.
  writeFileSync(join(work, 'back.tar'), tar);
  const back = execFileSync(game, ['--import', join(work, 'back.tar')], {
    env: {...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'),
          XDG_CONFIG_HOME: join(home, 'config')}}).toString();
  Check(/imported the stage meadow-2/.test(back), `the desktop imports it: ${back.trim()}`);
  page.lines.filter((l) => l.type === 'error' && !/request failed|Failed to load|ERR_/.test(l.text))
      .forEach((l) => Check(false, `the console says: ${l.text}`));
} catch (error) {
  Check(false, error.message);
  if (page) await page.screenshot({path: join(artifacts, 'failed.png')}).catch(() => {});
  if (page) Log(`  at ${page.url()}: ${await page.evaluate(() => document.body.innerText).catch((e) => e)}`);
  if (page) page.lines.slice(-15).forEach((l) => Log(`  the page said (${l.type}): ${l.text}`));
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
EndChecks();
