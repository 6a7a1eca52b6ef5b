// Runs the platform contract's test program (contract.cpp, built with
// Emscripten) in a page of headless chromium and passes on its verdict.
//   node contract.mjs CONTRACT_FOLDER SITE
import {LaunchBrowser, OpenPage, Serve, WaitFor} from './session.mjs';

const [contract, site] = process.argv.slice(2);
const here = new URL('.', import.meta.url).pathname;
const {server, base} = await Serve({'/media/': `${site}/media`, '/test/': here, '/': contract});
const browser = await LaunchBrowser();
let ok = false;
try {
  const page = await OpenPage(browser);
  await page.goto(`${base}/test/contract.html`);
  await WaitFor(page, () => window.testsDone, 60, 'the contract tests').catch((error) => {
    page.lines.forEach((l) => console.log(`  ${l.type}: ${l.text}`));
    throw error;
  });
  const output = await page.evaluate(() => window.testOutput);
  output.forEach((line) => console.log(line));
  ok = output.some((l) => l.startsWith('[  PASSED  ]')) && !output.some((l) => l.startsWith('[  FAILED  ]'));
  for (const line of page.lines) {
    if (line.type === 'error' || line.type === 'warning') {
      console.log(`console (${line.type}): ${line.text}`);
      ok = false;
    }
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(ok ? 0 : 1);
