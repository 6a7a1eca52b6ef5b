// The page's server (tools/web/serve.mjs) over a folder of its own:
//   - requests it cannot read get their 4xx answer and it goes on serving;
//   - a file comes gzip-compressed to a client that takes it, as it is to
//     one that does not, and with validators, so that a reload fetches
//     nothing unchanged (304) and a changed file is fetched again;
//   - nothing outside the folder is served.
//   node serve.mjs
import {mkdtempSync, rmSync, utimesSync, writeFileSync} from 'node:fs';
import {request as Request} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {gunzipSync} from 'node:zlib';
import {Serve} from '../../tools/web/serve.mjs';

const folder = mkdtempSync(join(tmpdir(), 'spellrun-serve-'));
const page = '<!doctype html><title>x</title>' + 'Spellrun '.repeat(200);
writeFileSync(join(folder, 'index.html'), page);
writeFileSync(join(folder, 'icon.png'), Buffer.alloc(2000, 7));
const {server, base} = await Serve({'/': folder});
const port = new URL(base).port;
let failures = 0;

function Check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
}

// One request with its path sent as it stands (no client tidies it).
function Ask(path, {method = 'GET', headers = {}} = {}) {
  return new Promise((done, fail) => {
    const r = Request({host: '127.0.0.1', port, path, method, headers}, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => done({status: response.statusCode, headers: response.headers,
                                     body: Buffer.concat(parts)}));
    });
    r.on('error', fail);
    r.setTimeout(5000, () => r.destroy(new Error(`${path}: no answer within 5 s`)));
    r.end();
  });
}

try {
  // Bad requests, each followed by a good one: the server is still there.
  const bad = [
    ['/%E0%A4%A', 'GET', 400, 'a broken escape'],
    ['/%', 'GET', 400, 'a lone %'],
    ['/index.html%00', 'GET', 400, 'a NUL byte'],
    ['/index.html', 'POST', 405, 'a POST'],
    ['/%2e%2e/%2e%2e/etc/passwd', 'GET', 404, 'a path out of the folder'],
    ['/nothing-here.js', 'GET', 404, 'a file that is not there'],
  ];
  for (const [path, method, status, what] of bad) {
    const answer = await Ask(path, {method});
    const after = await Ask('/index.html');
    Check(answer.status === status && after.status === 200,
          `${what} (${method} ${path}) gets ${answer.status} (${status} wanted), ` +
          `and the next request ${after.status}`);
  }

  // Compression and validators.
  const zipped = await Ask('/', {headers: {'Accept-Encoding': 'gzip, deflate'}});
  Check(zipped.status === 200 && zipped.headers['content-encoding'] === 'gzip' &&
        gunzipSync(zipped.body).toString() === page && zipped.body.length < page.length / 4,
        `the page comes gzip-compressed: ${zipped.body.length} bytes for ${page.length}`);
  const plain = await Ask('/index.html');
  Check(plain.headers['content-encoding'] === undefined && plain.body.toString() === page,
        'to a client that takes no gzip it comes as it is');
  const picture = await Ask('/icon.png', {headers: {'Accept-Encoding': 'gzip'}});
  Check(picture.headers['content-encoding'] === undefined && picture.body.length === 2000,
        'a PNG, compressed already, is sent as it is');
  const tag = zipped.headers.etag;
  Check(Boolean(tag) && /no-cache/.test(zipped.headers['cache-control']) &&
        Boolean(zipped.headers['last-modified']),
        `validators: ETag ${tag}, Last-Modified, Cache-Control ${zipped.headers['cache-control']}`);
  const again = await Ask('/', {headers: {'If-None-Match': tag, 'Accept-Encoding': 'gzip'}});
  const since = await Ask('/', {headers: {'If-Modified-Since': zipped.headers['last-modified']}});
  Check(again.status === 304 && again.body.length === 0 && since.status === 304,
        `a reload of an unchanged file fetches nothing: ${again.status} and ${since.status}`);
  writeFileSync(join(folder, 'index.html'), page + 'changed');
  const later = new Date(Date.now() + 5000);
  utimesSync(join(folder, 'index.html'), later, later);
  const changed = await Ask('/', {headers: {'If-None-Match': tag}});
  Check(changed.status === 200 && changed.headers.etag !== tag &&
        changed.body.toString().endsWith('changed'),
        `a changed file is fetched again (${changed.status}, ETag ${changed.headers.etag})`);
  const head = await Ask('/index.html', {method: 'HEAD'});
  Check(head.status === 200 && head.body.length === 0 && Number(head.headers['content-length']) > 0,
        'HEAD answers the headers alone');
} catch (error) {
  Check(false, error.message);
} finally {
  server.close();
  rmSync(folder, {recursive: true, force: true});
}
console.log(`${failures === 0 ? 1 : 0} passed, ${failures === 0 ? 0 : 1} failed`);
process.exit(failures ? 1 : 0);
