// Compares the page's picture of a replay frame with the SDL2 software
// renderer's picture of the same frame (see pictures.sh).
//
// The tolerance: at most 0.5 % of the 576,000 pixels may differ by more
// than 64 levels on any channel, and the mean difference over all channels
// must stay under 1 level (measured: at most 0.09 % and 0.08 levels, on
// stage 4's frame with its rotated shots, 0.03 % on the title's text;
// stage 1's frame is identical). The two renderers draw the same pictures at the
// same places with the same blends, so nearly every pixel of the backdrop,
// the tiles, the sprites and the bars matches exactly; what legitimately
// differs is the anti-aliased text (FreeType in SDL_ttf against the
// browser's own rasterizer, same face and size), the edges of rotated
// shots (two nearest-neighbour rotations round their edge pixels
// differently) and a level or two of rounding in alpha and additive
// blends. Those stay well inside the bounds; a picture drawn at the wrong
// place, with a wrong cell, a missing colour key or a wrong blend breaks
// them at once (a sprite one pixel off moves thousands of pixels).
// A line of the list may name the browser's language (the page is Japanese
// otherwise, as the desktop's pictures are; - for that) and the page's way
// of drawing (?draw=webgl: WebGL, which a machine without a GPU draws in
// software).
//   node pictures.mjs SITE REPLAYS DESKTOP_PICTURES LIST ARTEFACTS
import {readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {CanvasPixels, LaunchBrowser, Log, OpenPage, PageLanguage, Serve, WaitFor} from './session.mjs';

const [site, replays, desktop, listFile, artefacts] = process.argv.slice(2);
const MaxFarShare = 0.005;
const FarLevels = 64;
const MaxMeanLevels = 1;

const list = readFileSync(listFile, 'utf8').trim().split('\n').map((l) => l.split(' '));
const {server, base} = await Serve({'/replays/': replays, '/desktop/': desktop, '/': site});
const browser = await LaunchBrowser();
let failures = 0;
try {
  for (const [name, file, frame, shown, language, draw] of list) {
    const page = await OpenPage(browser);
    await page.evaluateOnNewDocument(`window.canvasPixels = ${CanvasPixels.toString()};`);
    if (language && language !== '-') await PageLanguage(page, language);
    const drawing = draw ? `&draw=${draw}` : '';
    await page.goto(`${base}/?mute&fast=50&hold=${shown}${drawing}&replay=replays/${file}`);
    await WaitFor(page, () => Module.spellrunHeld, 120, `${name} frame ${frame}`);
    const result = await page.evaluate(async (url, far) => {
      const game = document.getElementById('canvas');
      const image = new Image();
      image.src = url;
      await image.decode();
      const other = document.createElement('canvas');
      other.width = image.width;
      other.height = image.height;
      const context = other.getContext('2d', {willReadFrequently: true});
      context.drawImage(image, 0, 0);
      if (image.width !== game.width || image.height !== game.height) {
        return {size: `${image.width} x ${image.height}`};
      }
      const a = window.canvasPixels();
      const b = context.getImageData(0, 0, game.width, game.height).data;
      const diff = context.createImageData(game.width, game.height);
      let farPixels = 0, sum = 0;
      for (let i = 0; i < a.length; i += 4) {
        let most = 0;
        for (let c = 0; c < 3; c++) {
          const d = Math.abs(a[i + c] - b[i + c]);
          sum += d;
          most = Math.max(most, d);
        }
        if (most > far) farPixels++;
        diff.data[i] = diff.data[i + 1] = diff.data[i + 2] = most > far ? 255 : most * 3;
        diff.data[i + 3] = 255;
      }
      context.putImageData(diff, 0, 0);
      return {pixels: a.length / 4, farPixels, mean: sum / (a.length / 4 * 3),
              page: game.toDataURL('image/png'), diff: other.toDataURL('image/png')};
    }, `desktop/${name}.png`, FarLevels);
    if (result.size) {
      Log(`${name}: the desktop picture is ${result.size}, not the canvas's size`);
      failures++;
      continue;
    }
    const share = result.farPixels / result.pixels;
    const ok = share <= MaxFarShare && result.mean < MaxMeanLevels;
    Log(`${name} (frame ${frame}): ${result.farPixels} pixels (${(100 * share).toFixed(2)} %) differ ` +
        `by more than ${FarLevels} levels, mean difference ${result.mean.toFixed(2)} levels: ` +
        (ok ? 'within the tolerance' : 'BEYOND the tolerance'));
    const save = (url, to) => writeFileSync(to, Buffer.from(url.split(',')[1], 'base64'));
    if (!ok || process.env.SPELLRUN_KEEP_PICTURES) {
      save(result.page, join(artefacts, `${name}-browser.png`));
      save(result.diff, join(artefacts, `${name}-difference.png`));
      writeFileSync(join(artefacts, `${name}-desktop.png`), readFileSync(join(desktop, `${name}.png`)));
    }
    if (!ok) failures++;
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
if (failures) console.log(`The pictures that differ are in ${artefacts}`);
console.log(`${list.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
