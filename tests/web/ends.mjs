// How the page starts and ends, in headless chromium: whatever it refuses,
// the reason is on the page (not only in the console), with a "Play"
// button that starts the game as it normally starts; an ended game offers
// "Play again". Refused: an address option out of its bounds (the page
// still answers), --edit, --record onto a file the page keeps, a bad
// option or --help (the game's own words), a replay that is missing, not a
// replay, larger than a replay may be (said at once by its length, or cut
// off at the limit as it streams), or that never comes or only trickles.
//   node ends.mjs SITE
import {createServer} from 'node:http';
import {Check, EndChecks, LaunchBrowser, Log, OpenPage, Serve, WaitFor} from './session.mjs';

const [site] = process.argv.slice(2);
const fixtures = new URL('./fixtures/', import.meta.url).pathname;
const {server, base} = await Serve({'/fixtures/': fixtures, '/': site});
const MaxReplayBytes = 256 * 1048576;

// Replays that misbehave, from another origin (so they say CORS may read them).
const hostile = createServer((request, response) => {
  const headers = {'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain'};
  const path = new URL(request.url, 'http://x').pathname;
  if (path === '/long') {
    // Says it is larger than a replay may be, then waits.
    response.writeHead(200, {...headers, 'Content-Length': String(MaxReplayBytes + 1)});
    response.write('spellrun replay 1\n');
  } else if (path === '/endless') {
    // No length: bytes as fast as the page takes them, past the limit.
    response.writeHead(200, headers);
    const chunk = Buffer.alloc(1 << 20, 'x');
    let sent = 0;
    const more = () => {
      while (sent <= MaxReplayBytes + (4 << 20)) {
        sent += chunk.length;
        if (!response.write(chunk)) return response.once('drain', more);
      }
      response.end();
    };
    more();
  } else if (path === '/trickle') {
    response.writeHead(200, headers);
    const timer = setInterval(() => response.write('x'), 2000);
    response.on('close', () => clearInterval(timer));
  }
  // '/silent': never answers
});
await new Promise((done) => hostile.listen(0, '127.0.0.1', done));
const elsewhere = `http://127.0.0.1:${hostile.address().port}`;

const browser = await LaunchBrowser();
// What the page says: its panel's title and text, and whether the game began.
function Said() {
  const panel = document.getElementById('said');
  return {shown: Boolean(panel && !panel.hidden),
          title: panel ? document.getElementById('said-title').textContent : '',
          text: panel ? document.getElementById('said-text').textContent : '',
          button: panel ? document.getElementById('play').textContent : '',
          started: Boolean(window.spellrunStarted)};
}

// Opens the address; the page must answer a script at once whatever it holds.
async function Open(query) {
  const page = await OpenPage(browser);
  await page.goto(`${base}/${query}`, {waitUntil: 'domcontentloaded'});
  return page;
}

async function Refused(page, seconds) {
  await WaitFor(page, () => window.spellrunRefused !== undefined, seconds, 'a refusal');
  return page.evaluate(Said);
}

// An address, what its reason must hold, and how long it may take.
const refusals = [
  ['?mute&fast=1000000000', /\?fast.*1000/, 5, 'a fast test option far out of bounds'],
  ['?mute&hold=-3', /\?hold/, 5, 'a negative hold option'],
  ['?mute&arg=--edit=1', /--edit/, 5, 'the stage editor'],
  ['?mute&arg=--record=/home/web_user/.config/spellrun/settings', /--record/, 5,
   'a recording onto the kept settings'],
  ['?mute&arg=--record&arg=home/web_user/./.config/x/../spellrun/settings', /--record/, 5,
   'the same, named relatively and roundabout'],
  ['?mute&arg=--record=mapdata/stage1.txt', /--record/, 5, 'a recording onto a stage file'],
  ['?mute&arg=--bogus', /--bogus/, 30, 'an option the game does not know'],
  ['?mute&arg=--help', /--record FILE/, 30, '--help (the usage is shown)'],
  ['?mute&arg=--stage=9', /--stage/, 30, 'an option value the game refuses'],
  ['?mute&replay=fixtures/none.txt', /404/, 30, 'a missing replay'],
  ['?mute&replay=index.html', /index\.html|replay/, 30, 'a file that is not a replay'],
  [`?mute&replay=${elsewhere}/long`, /256/, 30, 'a replay whose length is beyond the limit'],
  [`?mute&replay=${elsewhere}/endless`, /256/, 60, 'a replay that streams past the limit'],
  [`?mute&replay=${elsewhere}/silent`, /10/, 30, 'a replay that never answers'],
  [`?mute&replay=${elsewhere}/trickle`, /30/, 50, 'a replay that trickles a byte every 2 s'],
];

async function Case([query, reason, seconds, what]) {
  const page = await Open(query);
  const answers = await Promise.race([page.evaluate(() => true),
                                      new Promise((r) => setTimeout(() => r(false), 5000))]);
  let said = null, error = '';
  if (answers) said = await Refused(page, seconds).catch((e) => { error = e.message; return null; });
  Check(answers && said && said.shown && !said.started && reason.test(said.text) && said.button,
        `${what} (${query}): ` + (!answers ? 'the page does not answer' : !said ? error :
        `"${said.title}": ${JSON.stringify(said.text.slice(0, 160))}, button "${said.button}"` +
        (said.started ? ', BUT THE GAME STARTED' : '')));
  return page;
}

try {
  // The replays that wait on a clock, side by side; the others one by one.
  const slow = refusals.filter(([query]) => query.includes(elsewhere));
  const waiting = Promise.all(slow.map((c) => Case(c).then((page) => page.close())));
  for (const c of refusals.filter((r) => !slow.includes(r))) {
    const page = await Case(c);
    if (c[0].includes('--edit')) {
      // "Play" starts the game as it normally starts.
      await page.click('#play');
      const title = await WaitFor(page, () => window.Module && Module.spellrunStats &&
                                                Module.spellrunStats().firstShown > 0, 30, 'the title')
          .then(() => true, () => false);
      Check(title && !page.url().includes('edit'),
            `"Play" there starts the game normally (${page.url()})`);
    }
    await page.close();
  }
  await waiting;

  // Escape asks first: the game stands still meanwhile, any other key goes
  // back to it, Escape again ends it.
  const page = await Open('?mute&arg=--record=run.txt');
  await WaitFor(page, () => window.Module && Module.spellrunStats &&
                            Module.spellrunStats().passes > 30, 30, 'the title');
  const Press = async (key) => {
    await page.keyboard.down(key);
    await new Promise((r) => setTimeout(r, 150));
    await page.keyboard.up(key);
    await new Promise((r) => setTimeout(r, 300));
  };
  const Passes = () => page.evaluate(() => Module.spellrunStats().passes);
  await Press('Escape');
  const asked = await page.evaluate(() => ({
    asking: Boolean(window.spellrunAsking), ended: Boolean(window.spellrunEnded),
    text: document.getElementById('asking').hidden ? '' : document.getElementById('asking-text').textContent}));
  const still = await Passes();
  await new Promise((r) => setTimeout(r, 500));
  Check(asked.asking && !asked.ended && asked.text && await Passes() === still,
        `Escape asks first ("${asked.text}"), and the game stands still meanwhile`);
  await Press('ArrowDown');
  const back = await page.evaluate(() => !window.spellrunAsking && !window.spellrunEnded);
  const moving = await Passes();
  await new Promise((r) => setTimeout(r, 300));
  Check(back && await Passes() > moving, 'any other key goes back to the game, which goes on');
  await Press('Escape');
  await page.click('#asking-back');
  await new Promise((r) => setTimeout(r, 300));
  Check(await page.evaluate(() => !window.spellrunAsking && !window.spellrunEnded),
        '"Go on" goes back as well');
  await Press('Escape');
  await Press('Escape');
  const ended = await WaitFor(page, () => window.spellrunEnded && {
    said: document.getElementById('said').hidden ? '' : document.getElementById('play').textContent,
    recording: document.getElementById('save-recording').hidden ? '' :
               document.getElementById('save-recording').download,
  }, 20, 'the end').catch(() => null);
  Check(ended && ended.said && ended.recording === 'run.txt',
        `the ended game offers "${ended && ended.said}" and its recording (${ended && ended.recording})`);
  if (ended && ended.said) {
    await page.click('#play');
    const again = await WaitFor(page, () => window.Module && Module.spellrunStats &&
                                            Module.spellrunStats().passes > 10, 30, 'the title again')
        .then(() => true, () => false);
    Check(again, '"Play again" starts the game again');
  }
} catch (error) {
  Check(false, error.message);
} finally {
  await browser.close();
  server.close();
  hostile.closeAllConnections();
  hostile.close();
}
EndChecks();
