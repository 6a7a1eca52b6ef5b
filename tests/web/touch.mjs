// The touch controls on a phone, in headless chromium emulating one (touch
// only, 844 x 390 and 390 x 844), driven with CDP touch events
// (Input.dispatchTouchEvent):
//   - the controls are drawn (the page has touch and no key was used), and
//     the page lets no gesture scroll, zoom or leave it;
//   - a tap on the picture starts the game; holding right on the pad walks
//     the wizard on, a tap of jump while walking lifts him, and the fire,
//     wind and ice buttons, each tapped while the other finger still walks,
//     cast their magic;
//   - a horizontal swipe leaves the address as it was;
//   - a key press puts the controls away.
// What the game did is read from the game, not from pixels: the run is
// recorded (--record) and the recording played on the headless platform
// (spellrun_replay_end --trace), which gives the wizard's place and the
// shots in flight after every pass.
//   node touch.mjs SITE REPLAY_END DATA [FOLDER FOR SCREENSHOTS]
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {Check, EndChecks, LaunchBrowser, Log, OpenPage, Serve, sleep, WaitFor} from './session.mjs';

const [site, replayEnd, data, shots] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'spellrun-web-touch-'));
const {server, base} = await Serve({'/': site});
const browser = await LaunchBrowser();

// The fingers on the glass, by id, and CDP's touch events for them.
function Fingers(client) {
  const down = new Map();
  const send = (type) => client.send('Input.dispatchTouchEvent', {
    type, touchPoints: [...down].map(([id, p]) => ({x: p.x, y: p.y, id, radiusX: 4, radiusY: 4}))});
  return {
    down: (id, p) => (down.set(id, p), send('touchStart')),
    move: (id, p) => (down.set(id, p), send('touchMove')),
    up: (id) => (down.delete(id), send('touchEnd')),
  };
}

// The recording's actions, pass by pass, as letters ("RJ").
function PassLetters(text) {
  const letters = [];
  for (const line of text.slice(text.search(/^keys$/m)).split('\n').slice(1)) {
    const m = /^(\S+) (\d+)/.exec(line);
    if (m) for (let i = 0; i < Number(m[2]); i++) letters.push(m[1]);
  }
  return letters;
}

async function Phone(width, height, name) {
  Log(`-- a phone held ${name} (${width} x ${height})`);
  const page = await OpenPage(browser);
  await page.emulate({viewport: {width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2},
                      userAgent: 'Mozilla/5.0 (Linux; Android 14; Phone) Mobile'});
  const client = await page.target().createCDPSession();
  const finger = Fingers(client);
  await page.goto(`${base}/?mute&arg=--record=touch.txt`);
  await WaitFor(page, () => window.Module && Module.spellrunStats &&
                            Module.spellrunStats().passes > 20, 30, 'the title');
  const touch = await page.evaluate(() => Module.spellrunTouch());
  const style = await page.evaluate(() => {
    const s = getComputedStyle(document.body);
    return `${s.touchAction} ${s.overscrollBehaviorX}`;
  });
  Check(touch.shown && style === 'none none',
        `the controls are drawn on a touch device (touch-action and overscroll: ${style})`);
  const turn = await page.evaluate(() => !document.getElementById('turn').hidden);
  Check(turn === (height > width), `the hint to turn the phone is ${turn ? 'shown' : 'not shown'}`);
  if (!touch.shown) return page;
  const l = touch.layout;
  page.touchLayout = l;
  const button = (control) => l.buttons.find((b) => b.name === control);
  if (shots) await page.screenshot({path: join(shots, `touch-${name}-title.png`)});

  // A tap on the picture, away from the controls, starts the game.
  await finger.down(1, {x: l.width / 2, y: l.height * 0.4});
  await sleep(120);
  await finger.up(1);
  await sleep(1200);
  // Right held on the pad; jump, then each magic, tapped by another finger.
  await finger.down(1, {x: l.pad.x + 0.7 * l.pad.r, y: l.pad.y + 0.1 * l.pad.r});
  await sleep(1000);
  const held = await page.evaluate(() => Module.spellrunTouch().held);
  if (shots) await page.screenshot({path: join(shots, `touch-${name}-walking.png`)});
  for (const control of ['jump', 'fire', 'wind', 'ice']) {
    // Off the button's centre, inside its larger touch area.
    const b = button(control);
    await finger.down(2, {x: b.x + 0.9 * l.button, y: b.y + 0.6 * l.button});
    await sleep(150);
    await finger.up(2);
    await sleep(control === 'jump' ? 900 : 500);
  }
  await finger.up(1);
  Check(held === 2, `a finger right of the pad's centre holds right (held bits ${held})`);

  // A horizontal swipe across the picture: the page stays.
  const before = page.url(), history = await page.evaluate(() => history.length);
  await finger.down(3, {x: l.width * 0.9, y: l.height * 0.5});
  for (let i = 1; i <= 10; i++) {
    await finger.move(3, {x: l.width * (0.9 - 0.08 * i), y: l.height * 0.5});
    await sleep(16);
  }
  await finger.up(3);
  await sleep(500);
  Check(page.url() === before && await page.evaluate(() => history.length) === history,
        `a horizontal swipe leaves the address as it was (${page.url()})`);

  // A key press puts the controls away.
  await page.keyboard.press('ArrowLeft');
  await sleep(100);
  Check(!(await page.evaluate(() => Module.spellrunTouch().shown)), 'a key press hides the controls');

  // The game's own account: the recording, played headless.
  for (let i = 0; i < 2; i++) {  // the page asks first
    await page.keyboard.down('Escape');
    await sleep(150);
    await page.keyboard.up('Escape');
    await sleep(200);
  }
  await WaitFor(page, () => window.spellrunEnded, 20, 'the end');
  const recording = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/touch.txt')));
  const file = join(work, `${name}.txt`);
  writeFileSync(file, recording);
  const trace = execFileSync(replayEnd, ['--trace', data, file], {encoding: 'utf8'})
      .trim().split('\n').map((line) => line.split(' ').map(Number));
  const letters = PassLetters(recording);
  const at = (pass) => trace[Math.min(pass, trace.length - 1)];  // after pass `pass` (0-based)
  const first = (test, from = 0) => {
    for (let i = from; i < letters.length; i++) if (test(letters[i])) return i;
    return -1;
  };
  const started = trace.findIndex((t) => t[1] === 2);
  Check(started >= 0 && started < first((l) => l.includes('R')),
        `the tap started the game (playing from pass ${started})`);
  const walk = first((l) => l.includes('R'), started);
  Check(walk >= 0 && at(walk + 50)[2] - at(walk)[2] > 100,
        `right on the pad walks: x ${walk >= 0 ? at(walk)[2] : '-'} -> ${walk >= 0 ? at(walk + 50)[2] : '-'}`);
  const jump = first((l) => l.includes('J') && l.includes('R'), walk);
  const lowest = jump >= 0 ? Math.min(...trace.slice(jump, jump + 40).map((t) => t[3])) : NaN;
  Check(jump >= 0 && lowest < at(jump)[3] - 20,
        `jump while walking lifts him: y ${jump >= 0 ? at(jump)[3] : '-'} -> ${lowest}`);
  for (const [letter, element, column] of [['F', 'fire', 4], ['W', 'wind', 5], ['I', 'ice', 6]]) {
    const cast = first((l) => l.includes(letter) && l.includes('R'), walk);
    const flying = cast >= 0 ? Math.max(...trace.slice(cast, cast + 20).map((t) => t[column])) : 0;
    Check(cast >= 0 && flying > 0,
          `two fingers walk and cast ${element}: right and ${element} held in pass ${cast}, ` +
          `${flying} ${element} shot(s) in flight`);
  }
  return page;
}

// The player's choices of size and hand (command line or settings file):
// the pad moves to the right and the buttons to the left, larger, and a
// finger right of the pad's centre still walks right.
async function Choices(defaults) {
  Log('-- the touch controls for the left hand, at 150 %');
  const page = await OpenPage(browser);
  await page.emulate({viewport: {width: 844, height: 390, isMobile: true, hasTouch: true,
                                 deviceScaleFactor: 2},
                      userAgent: 'Mozilla/5.0 (Linux; Android 14; Phone) Mobile'});
  const finger = Fingers(await page.target().createCDPSession());
  await page.goto(`${base}/?mute&arg=--touch-size=150&arg=--touch-left-handed`);
  await WaitFor(page, () => window.Module && Module.spellrunStats &&
                            Module.spellrunStats().passes > 20, 30, 'the title');
  const l = (await page.evaluate(() => Module.spellrunTouch())).layout;
  Check(l && l.pad.x > l.width / 2 && l.buttons.every((b) => b.x < l.width / 2) &&
        l.pad.r > defaults.pad.r * 1.2,
        `the pad on the right (x ${l && Math.round(l.pad.x)} of ${l && l.width}), the buttons ` +
        `on the left, the pad ${l && Math.round(l.pad.r)} px across from ${Math.round(defaults.pad.r)}`);
  if (shots) await page.screenshot({path: join(shots, 'touch-left-handed.png')});
  await finger.down(1, {x: l.pad.x + 0.7 * l.pad.r, y: l.pad.y});
  await sleep(200);
  const held = await page.evaluate(() => Module.spellrunTouch().held);
  await finger.up(1);
  // The options by touch: the menu button opens them, the controls give the
  // rows their place, a tap chooses the size's row (the eighth) and taps on
  // its left half make the controls smaller step by step, saved with the
  // settings.
  const tap = async (p) => {
    await finger.down(1, p);
    await sleep(80);
    await finger.up(1);
    await sleep(300);
  };
  await tap({x: l.menu.x, y: l.menu.y});
  const rect = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height};
  });
  const onPicture = (x, y) => ({x: rect.left + x * rect.width / 900, y: rect.top + y * rect.height / 640});
  const stepped = await page.evaluate(() => document.getElementById('touch-controls').className);
  if (shots) await page.screenshot({path: join(shots, 'touch-options.png')});
  await tap(onPicture(450, 120 + 7 * 40 + 10));
  for (let i = 0; i < 3; i++) await tap(onPicture(150, 120 + 7 * 40 + 10));  // to 75 %
  await sleep(300);
  const smaller = (await page.evaluate(() => Module.spellrunTouch())).layout;
  const settings = await page.evaluate(() => {
    try {
      return new TextDecoder().decode(FS.readFile('/home/web_user/.config/spellrun/settings'));
    } catch (error) {
      return String(error);
    }
  });
  await tap({x: l.menu.x, y: l.menu.y});  // and closes them
  Check(stepped === 'menu' && smaller.pad.r < l.pad.r && /^touch-size 75$/m.test(settings),
        `tapped rows: the controls stepped aside (${stepped}), the pad ${Math.round(l.pad.r)} -> ` +
        `${Math.round(smaller.pad.r)} px, the settings say ${JSON.stringify(settings)}`);
  const jump = (smaller || l).buttons.find((b) => b.name === 'jump');
  await finger.down(1, {x: jump.x, y: jump.y});
  await sleep(100);
  const jumpHeld = await page.evaluate(() => Module.spellrunTouch().held);
  await finger.up(1);
  Check(held === 2 && jumpHeld === 16,
        `right of the mirrored pad's centre holds right (${held}), its jump button jump (${jumpHeld})`);

  return page;
}

try {
  let defaults = null;
  for (const [width, height, name] of [[844, 390, 'landscape'], [390, 844, 'portrait']]) {
    const page = await Phone(width, height, name);
    if (!defaults) defaults = page.touchLayout;
    page.lines.filter((l) => l.type === 'error' || l.type === 'warning')
        .forEach((l) => Check(false, `the console says (${l.type}): ${l.text}`));
    await page.close();
  }
  if (defaults) {
    const page = await Choices(defaults);
    page.lines.filter((l) => l.type === 'error' || l.type === 'warning')
        .forEach((l) => Check(false, `the console says (${l.type}): ${l.text}`));
    await page.close();
  }
} catch (error) {
  Check(false, error.message);
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
EndChecks();
