// The page as a player meets it, in headless chromium:
//   1. the title shows, and the page says that sound waits for a key press
//      or a click; a click turns it on and the title music's notes reach
//      the synthesizer (its bus carries sound, its player's tick moves on);
//   2. real key events: X starts the game, Right moves the wizard;
//   3. hiding the page pauses the game (dimmed, still) and P goes on;
//   4. a scripted game pad (the Gamepad API, standard mapping): A starts
//      the game, the D-pad moves the wizard, Start pauses;
//   5. a stage played to its end (stage 1's stored replay, at its own
//      pace, with sound): its casts play their effects;
//   6. the player's choices outlast the page: F10 (fit scaling) is in the
//      settings file, in the browser's storage, after Escape, and the page
//      opened again scales to fit; the page's sound switch stays off;
//   and from every load to the end of the stage, no error or warning in
//   the console.
//   node page.mjs SITE
import {
  CanvasPixels, Check, EndChecks, LaunchBrowser, Log, OpenPage, Playing, Serve, WaitFor
} from './session.mjs';

const [site] = process.argv.slice(2);
const {server, base} = await Serve({'/replays/': new URL('../../tools/playtest/replays/',
                                                         import.meta.url).pathname, '/': site});
const browser = await LaunchBrowser();
const pages = [];

// A game pad the page reads through navigator.getGamepads, set from here.
function ScriptedPad() {
  const pad = {id: 'scripted pad (STANDARD GAMEPAD)', index: 0, connected: true,
               mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0],
               buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
  navigator.getGamepads = () => [pad, null, null, null];
  window.setPadButton = (button, down) => {
    pad.buttons[button] = {pressed: down, touched: down, value: down ? 1 : 0};
    pad.timestamp = performance.now();
  };
}

// What the canvas shows: whether the bars of play are up (top-left),
// where the wizard is (his robe's blue, drawn by nothing else in stage 1:
// count and mean x) and how bright the picture is.
function Looks() {
  const canvas = document.getElementById('canvas');
  const data = window.canvasPixels();
  let robe = 0, robeX = 0, light = 0, bars = 0;
  for (let y = 0; y < canvas.height; y++) {
    for (let x = 0; x < canvas.width; x++) {
      const i = 4 * (y * canvas.width + x), r = data[i], g = data[i + 1], b = data[i + 2];
      light += r + g + b;
      if (Math.abs(r - 0x42) < 12 && Math.abs(g - 0x74) < 12 && Math.abs(b - 0xE2) < 12) {
        robe++;
        robeX += x;
      }
      if (y < 40 && x < 200 && r + g + b > 60) bars++;
    }
  }
  return {robe, robeX: robe ? robeX / robe : -1, light: light / (data.length / 4 * 3), bars};
}

async function Hold(page, key, ms) {
  await page.keyboard.down(key);
  await new Promise((r) => setTimeout(r, ms));
  await page.keyboard.up(key);
}

async function PadButton(page, button, ms) {
  await page.evaluate((b) => window.setPadButton(b, true), button);
  await new Promise((r) => setTimeout(r, ms));
  await page.evaluate((b) => window.setPadButton(b, false), button);
}

async function OpenGame(query) {
  const page = await OpenPage(browser);
  pages.push(page);
  await page.evaluateOnNewDocument(ScriptedPad);
  await page.evaluateOnNewDocument(`window.canvasPixels = ${CanvasPixels.toString()};`);
  await page.goto(`${base}/${query}`);
  await WaitFor(page, () => window.Module && Module.spellrunStats &&
                            Module.spellrunStats().firstShown > 0, 30, 'the title');
  return page;
}

async function Moves(page, move) {
  const before = await page.evaluate(Looks);
  await move();
  await new Promise((r) => setTimeout(r, 200));
  const after = await page.evaluate(Looks);
  Log(`  wizard at x ${before.robeX.toFixed(0)}, then ${after.robeX.toFixed(0)}`);
  return before.robe > 50 && after.robe > 50 && after.robeX - before.robeX > 100;
}

try {
  // 1. The title, the notice and the music.
  const page = await OpenGame('');
  const stats = await page.evaluate(() => Module.spellrunStats());
  Log(`title shown ${stats.firstShown.toFixed(0)} ms after navigation`);
  Check(await page.evaluate(() => !document.getElementById('notice').hidden &&
                                  !Module.spellrunAudio().unlocked),
        'before any key or click, sound is off and the page says so');
  await page.mouse.click(450, 600);
  let music = null;
  try {
    music = await WaitFor(page, () => {
      const audio = Module.spellrunAudio();
      return audio.synthReady && audio.musicPeak > 0.01 && audio;
    }, 20, 'the title music');
  } catch (error) {
    Log(`  ${error.message}: ${JSON.stringify(await page.evaluate(() => Module.spellrunAudio()))}`);
  }
  const tick1 = await page.evaluate(() => Module.spellrunMusicTick());
  await new Promise((r) => setTimeout(r, 500));
  const tick2 = await page.evaluate(() => Module.spellrunMusicTick());
  Check(music && tick2 > tick1 && await page.evaluate(() => document.getElementById('notice').hidden),
        `a click turns the sound on: the title music plays (peak ${music ? music.musicPeak.toFixed(3) : '-'},` +
        ` player tick ${tick1} then ${tick2}) and the notice is gone`);

  // 2. Real keys.
  await Hold(page, 'x', 200);
  Check(await Playing(page), 'X starts the game: the bars of play are up');
  await new Promise((r) => setTimeout(r, 300));
  Check(await Moves(page, () => Hold(page, 'ArrowRight', 1000)), 'Right moves the wizard on');

  // 3. Hiding the page pauses the game.
  const shown = await page.evaluate(Looks);
  const other = await browser.newPage();
  await other.bringToFront();
  Log(`  the game's page is ${await page.evaluate(() => document.visibilityState)}`);
  await new Promise((r) => setTimeout(r, 500));
  await page.bringToFront();
  await other.close();
  await new Promise((r) => setTimeout(r, 500));
  const paused = await page.evaluate(Looks);
  await new Promise((r) => setTimeout(r, 500));
  const stillPaused = await page.evaluate(Looks);
  Check(paused.light < shown.light * 0.7 && Math.abs(stillPaused.light - paused.light) < 0.01,
        `hiding the page pauses the game: brightness ${shown.light.toFixed(1)} -> ` +
        `${paused.light.toFixed(1)}, still ${stillPaused.light.toFixed(1)}`);
  await Hold(page, 'p', 200);
  await new Promise((r) => setTimeout(r, 300));
  const resumed = await page.evaluate(Looks);
  Check(resumed.light > paused.light * 1.3, `P goes on: brightness ${resumed.light.toFixed(1)}`);

  // 4. The scripted game pad.
  const padPage = await OpenGame('?mute');
  await PadButton(padPage, 0, 300);
  Check(await Playing(padPage), 'the pad\'s A starts the game');
  await new Promise((r) => setTimeout(r, 300));
  Check(await Moves(padPage, () => PadButton(padPage, 15, 1000)), 'the pad\'s D-pad moves the wizard');
  const beforeStart = await padPage.evaluate(Looks);
  await PadButton(padPage, 9, 300);
  await new Promise((r) => setTimeout(r, 300));
  const afterStart = await padPage.evaluate(Looks);
  Check(afterStart.light < beforeStart.light * 0.7, 'the pad\'s Start pauses the game');

  // 5. A stage to its end, with sound.
  const stage = await OpenGame('?replay=replays/stage1.txt');
  await stage.mouse.click(450, 600);
  // The effects' bus is sampled all along: its loudest moment is kept.
  await WaitFor(stage, () => {
    const audio = Module.spellrunAudio();
    window.loudestEffect = Math.max(window.loudestEffect || 0, audio.effectsPeak);
    return window.spellrunEnded;
  }, 60, 'the end of stage 1');
  const sound = await stage.evaluate(() => Module.spellrunAudio());
  const loudest = await stage.evaluate(() => window.loudestEffect);
  Check(sound.counts.effectsStarted > 0 && loudest > 0.01,
        `stage 1's casts play their effects: ${sound.counts.effectsStarted} effects started` +
        ` (${sound.counts.effectsDropped} dropped before the sound was on), loudest ${loudest.toFixed(3)}`);

  // 6. Choices kept in the browser's storage.
  const keep = await OpenGame('');
  await Hold(keep, 'F10', 200);
  await keep.click('#sound');
  await new Promise((r) => setTimeout(r, 300));
  await Hold(keep, 'Escape', 200);
  await WaitFor(keep, () => window.spellrunAsking, 5, 'the page to ask before it ends');
  await Hold(keep, 'Escape', 200);
  await WaitFor(keep, () => window.spellrunEnded, 20, 'the game to end with Escape again');
  await keep.reload();
  await WaitFor(keep, () => window.Module && Module.spellrunStats &&
                            Module.spellrunStats().firstShown > 0, 30, 'the title again');
  const kept = await keep.evaluate(() => ({
    settings: new TextDecoder().decode(FS.readFile('/home/web_user/.config/spellrun/settings')),
    rendering: document.getElementById('canvas').style.imageRendering,
    button: document.getElementById('sound').textContent,
    muted: Module.spellrunAudio().muted,
  }));
  Check(/^fit 1$/m.test(kept.settings) && kept.rendering === 'auto',
        `F10 is remembered: the settings file reads ${JSON.stringify(kept.settings)}, ` +
        `the canvas is drawn ${kept.rendering === 'auto' ? 'to fit' : 'sharp'}`);
  Check(kept.button === 'Sound: off' && kept.muted, `the sound switch stays off (${kept.button})`);

  // The console, from every load on.
  for (const p of pages) {
    for (const line of p.lines) {
      if (line.type === 'error' || line.type === 'warning' || line.type === 'warn') {
        Check(false, `the console says (${line.type}): ${line.text}`);
      }
    }
  }
  Check(true, `the console of the ${pages.length} pages: ${pages.reduce((n, p) => n + p.lines.length, 0)} lines, ` +
        'no error or warning among them unless said above');
} catch (error) {
  Check(false, error.message);
  for (const p of pages) p.lines.forEach((l) => console.log(`  ${l.type}: ${l.text}`));
} finally {
  await browser.close();
  server.close();
}
EndChecks();
