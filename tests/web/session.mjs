// Shared by the browser tests and the browser benchmark: a static server on
// the loopback for the built page (and any other folders), Debian's
// chromium, headless, driven through puppeteer-core, and the page's console
// collected. Nothing is downloaded: the browser is /usr/bin/chromium.
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';
import {Serve} from '../../tools/web/serve.mjs';

export {Serve};

// Debian's chromium, headless, with a profile of its own that is removed
// when the browser closes. Its language is Japanese, the game's own (the
// page follows the browser's language as the desktop game follows the
// desktop's), so the page shows what the desktop shows under LANG=C; a page
// can be given another with PageLanguage.
export async function LaunchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'spellrun-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.SPELLRUN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--window-size=1000,760', '--accept-lang=ja-JP'],
    defaultViewport: {width: 1000, height: 720},
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close().catch(() => {});
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A new page whose console lines are kept: {type, text} in page.lines;
// uncaught errors and failed requests count as errors.
export async function OpenPage(browser) {
  const page = await browser.newPage();
  page.lines = [];
  page.on('console', (message) => page.lines.push({type: message.type(), text: message.text()}));
  page.on('pageerror', (error) => page.lines.push({type: 'error', text: String(error)}));
  page.on('requestfailed', (request) =>
    page.lines.push({type: 'error', text: `request failed: ${request.url()}`}));
  return page;
}

// The languages the page's browser says it prefers, as the next load sees
// them (the game reads the first, as LANG).
export async function PageLanguage(page, language) {
  await page.evaluateOnNewDocument((l) => {
    Object.defineProperty(navigator, 'languages', {get: () => [l]});
    Object.defineProperty(navigator, 'language', {get: () => l});
  }, language);
}

// Polls `check` in the page until it gives a true value or `seconds` pass.
export async function WaitFor(page, check, seconds, what, ...args) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await page.evaluate(check, ...args).catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The canvas's pixels, read through a copy made for reading, so the game's
// own canvas is never read back (the browser warns about that).
export function CanvasPixels() {
  const canvas = document.getElementById('canvas');
  const copy = document.createElement('canvas');
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext('2d', {willReadFrequently: true});
  context.drawImage(canvas, 0, 0);
  return context.getImageData(0, 0, canvas.width, canvas.height).data;
}

export function Log(...words) {
  const seconds = (performance.now() / 1000).toFixed(1).padStart(6);
  console.log(`[${seconds} s]`, ...words);
}

// The checks of a script: each said as it is made, the failed ones counted;
// EndChecks says the result and ends the script with its status.
let failedChecks = 0;
export function Check(ok, what) {
  Log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failedChecks++;
}
export function EndChecks() {
  console.log(`${failedChecks === 0 ? 1 : 0} passed, ${failedChecks === 0 ? 0 : 1} failed`);
  process.exit(failedChecks ? 1 : 0);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Whether the bars of play (top left) come up within ten seconds.
export async function Playing(page) {
  return WaitFor(page, () => {
    const d = window.canvasPixels();
    let lit = 0;
    for (let y = 0; y < 40; y++) {
      for (let x = 0; x < 200; x++) {
        const i = 4 * (y * 900 + x);
        if (d[i] + d[i + 1] + d[i + 2] > 60) lit++;
      }
    }
    return lit > 1000;
  }, 10, 'the bars of play').then(() => true, () => false);
}
