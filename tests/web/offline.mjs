// The page after one visit, in headless chromium:
//   - it installs as an app (its manifest names it, its icons, standalone,
//     landscape) and keeps the site (its service worker);
//   - with the server stopped, a reload shows the title and stage 1 plays;
//   - a changed site, served again, is what the next visit plays, and the
//     page says it was updated;
//   - the settings saved as a file and loaded back are the game's settings.
//   node offline.mjs SITE
import {cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {
  CanvasPixels, Check, EndChecks, LaunchBrowser, Log, OpenPage, Playing, Serve, sleep, WaitFor
} from './session.mjs';

const [site] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'spellrun-web-offline-'));
let {server, base} = await Serve({'/': site});
const port = Number(new URL(base).port);
const browser = await LaunchBrowser();

function Stop(s) {
  s.closeAllConnections();
  return new Promise((done) => s.close(done));
}

const Title = () => window.Module && Module.spellrunStats && Module.spellrunStats().firstShown > 0;

try {
  const page = await OpenPage(browser);
  await page.evaluateOnNewDocument(`window.canvasPixels = ${CanvasPixels.toString()};`);
  await page.goto(`${base}/?mute`);
  await WaitFor(page, Title, 30, 'the title');
  const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
  const linked = await page.evaluate(() => document.querySelector('link[rel=manifest]').href);
  Check(manifest.name === 'Spellrun' && manifest.display === 'standalone' &&
        manifest.orientation === 'landscape' && manifest.icons.length >= 2 && /manifest/.test(linked),
        `the page names its manifest (${linked}): ${manifest.display}, ${manifest.orientation}, ` +
        `${manifest.icons.map((i) => i.sizes).join(' and ')} icons`);
  await WaitFor(page, () => window.spellrunKept, 60, 'the site to be kept');
  Check(true, 'the service worker keeps the site');
  const persisted = await WaitFor(page, () => window.spellrunPersisted !== undefined &&
                                              {answer: window.spellrunPersisted}, 10,
                                  'the answer on persistent storage').catch(() => null);
  Check(persisted && typeof persisted.answer === 'boolean',
        `the page asked to keep its storage (the browser answered ${persisted && persisted.answer})`);

  // Offline.
  await Stop(server);
  await page.reload();
  const title = await WaitFor(page, Title, 30, 'the title offline').then(() => true, () => false);
  Check(title, 'with the server stopped, a reload shows the title');
  await page.keyboard.down('x');
  await sleep(200);
  await page.keyboard.up('x');
  Check(title && await Playing(page), 'and stage 1 plays');

  // A changed site on the next visit.
  const changed = join(work, 'site');
  cpSync(site, changed, {recursive: true});
  writeFileSync(join(changed, 'page.js'),
                readFileSync(join(changed, 'page.js'), 'utf8') + '\nwindow.spellrunChangedSite = true;\n');
  writeFileSync(join(changed, 'sw.js'),
                readFileSync(join(changed, 'sw.js'), 'utf8').replace(/const Version = '(\w+)'/,
                                                                      "const Version = '$1-changed'"));
  ({server} = await Serve({'/': changed}, port));
  await page.goto(`${base}/?mute`);
  await WaitFor(page, Title, 30, 'the title of the changed site');
  // Chromium checks the worker for a new version only once the old one,
  // which served the visit, has stood idle for its 30 s and stopped.
  const updated = await WaitFor(page, () => window.spellrunUpdated && {
    version: window.spellrunUpdated, changed: Boolean(window.spellrunChangedSite),
    said: document.getElementById('updated').textContent}, 90, 'the update').catch(() => null);
  Check(updated && updated.changed && /changed/.test(updated.version) && updated.said,
        `the next visit plays the changed site and says so: ${JSON.stringify(updated)}`);
  await Stop(server);
  await page.reload();
  const keptChanged = await WaitFor(page, Title, 30, 'the title offline')
      .then(() => page.evaluate(() => Boolean(window.spellrunChangedSite)), () => false);
  Check(keptChanged, 'offline again, the changed site is the one kept');

  // Settings out to a file and back.
  ({server} = await Serve({'/': site}, port));
  await page.goto(`${base}/?mute`);
  await WaitFor(page, Title, 30, 'the title');
  const saved = join(work, 'saved');
  const client = await page.target().createCDPSession();
  await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: saved})
      .catch(() => client.send('Page.setDownloadBehavior', {behavior: 'allow', downloadPath: saved}));
  await page.evaluate(() => {
    FS.mkdirTree('/home/web_user/.config/spellrun');
    FS.writeFile('/home/web_user/.config/spellrun/settings', 'fit 1\nlanguage en\n');
  });
  await page.click('#settings-save');
  const file = join(saved, 'spellrun-settings.txt');
  const exported = await (async () => {
    for (let i = 0; i < 50; i++) {
      try { return readFileSync(file, 'utf8'); } catch { await sleep(100); }
    }
    return null;
  })();
  Check(exported === 'fit 1\nlanguage en\n', `"Save settings" gives the settings file: ${JSON.stringify(exported)}`);
  writeFileSync(file, 'fit 1\nlanguage ja\nmusic-volume 3\n');
  await page.evaluate(() => FS.unlink('/home/web_user/.config/spellrun/settings'));
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#settings-load')]);
  await Promise.all([page.waitForNavigation(), chooser.accept([file])]);
  await WaitFor(page, Title, 30, 'the title with the loaded settings');
  const loaded = await page.evaluate(() => new TextDecoder().decode(
      FS.readFile('/home/web_user/.config/spellrun/settings')));
  Check(/^language ja$/m.test(loaded) && /^music-volume 3$/m.test(loaded),
        `"Load settings" puts them back, and the game starts with them: ${JSON.stringify(loaded)}`);
  page.lines.filter((l) => l.type === 'error' && !/request failed|Failed to load|ERR_/.test(l.text))
      .forEach((l) => Check(false, `the console says: ${l.text}`));
} catch (error) {
  Check(false, error.message);
} finally {
  await browser.close();
  server.close();
  rmSync(work, {recursive: true, force: true});
}
EndChecks();
