// Serves the browser build (or any folder) on this machine, read-only:
//   node tools/web/serve.mjs [FOLDER, default build/web] [PORT, default 8080]
// then open http://127.0.0.1:PORT/ in a browser. Any static web server does
// as well; this one needs nothing but Node.js. The tests use Serve().
//
// Every answer carries validators (an ETag and Last-Modified), and the
// browser is told to check them before it uses what it kept (no-cache), so
// a reload fetches only what has changed; a text, a script, the program and
// its data go gzip-compressed to a browser that takes it. A request that
// cannot be read (a broken escape in its path, a method other than GET or
// HEAD) gets its 4xx answer, and the server goes on serving.
import {createServer} from 'node:http';
import {readFileSync, statSync} from 'node:fs';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync} from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.png': 'image/png', '.ttf': 'font/ttf', '.woff2': 'font/woff2',
  '.sf2': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
};
// Already compressed, or too small to gain: sent as they are.
const uncompressed = new Set(['.png', '.woff2']);
const MinCompressed = 512;

// The compressed bodies made so far, by file and version, so each is
// compressed once (the data file takes a moment).
const compressed = new Map();
const MaxCompressedKept = 64;

function Gzipped(name, tag, body) {
  const key = `${name} ${tag}`;
  let zipped = compressed.get(key);
  if (!zipped) {
    zipped = gzipSync(body, {level: 6});
    if (compressed.size >= MaxCompressedKept) compressed.delete(compressed.keys().next().value);
    compressed.set(key, zipped);
  }
  return zipped;
}

function Answer(response, status, text) {
  response.writeHead(status, {'Content-Type': 'text/plain; charset=utf-8',
                              'Content-Length': Buffer.byteLength(text)});
  response.end(text);
}

// The file a mount gives the path, or null.
function FileOf(mounts, path) {
  for (const [prefix, mounted] of Object.entries(mounts)) {
    if (!path.startsWith(prefix)) continue;
    const folder = resolve(mounted);
    const file = normalize(join(folder, path.slice(prefix.length) || 'index.html'));
    if (!file.startsWith(folder + sep)) continue;
    try {
      let info = statSync(file);
      let name = file;
      if (info.isDirectory()) {
        name = join(file, 'index.html');
        info = statSync(name);
      }
      if (info.isFile()) return {name, info};
    } catch {
      // perhaps in the next folder
    }
  }
  return null;
}

function Handle(mounts, compress, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.setHeader('Allow', 'GET, HEAD');
    return Answer(response, 405, 'only GET and HEAD\n');
  }
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  } catch {
    return Answer(response, 400, 'bad request: the path cannot be read\n');
  }
  if (path.includes('\0')) return Answer(response, 400, 'bad request: the path cannot be read\n');
  const found = FileOf(mounts, path);
  if (!found) return Answer(response, 404, 'not found\n');
  const {name, info} = found;
  const tag = `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}"`;
  const headers = {
    'Content-Type': types[extname(name)] || 'application/octet-stream',
    'Cache-Control': 'no-cache',
    'ETag': tag,
    'Last-Modified': new Date(Math.floor(info.mtimeMs / 1000) * 1000).toUTCString(),
    'Vary': 'Accept-Encoding',
  };
  const since = request.headers['if-modified-since'];
  const unchanged = request.headers['if-none-match'] !== undefined
                        ? request.headers['if-none-match'].split(/\s*,\s*/).includes(tag)
                        : since !== undefined && Date.parse(since) >= Math.floor(info.mtimeMs / 1000) * 1000;
  if (unchanged) {
    response.writeHead(304, headers);
    return response.end();
  }
  let body = readFileSync(name);
  const gzip = compress && /\bgzip\b/.test(request.headers['accept-encoding'] || '') &&
               !uncompressed.has(extname(name)) && body.length >= MinCompressed;
  if (gzip) {
    body = Gzipped(name, tag, body);
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

// Serves each mount (URL prefix -> folder) read-only on 127.0.0.1, on `port`
// (any free one by default); resolves to the server and its base address.
// {compress: false} sends every file as it is, as many static hosts do.
export function Serve(mounts, port = 0, {compress = true} = {}) {
  const server = createServer((request, response) => {
    try {
      Handle(mounts, compress, request, response);
    } catch (error) {
      if (!response.headersSent) Answer(response, 500, 'the file could not be read\n');
      else response.destroy();
    }
  });
  return new Promise((done) => {
    server.listen(port, '127.0.0.1', () => {
      done({server, base: `http://127.0.0.1:${server.address().port}`});
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build/web';
  const port = Number(process.argv[3] || 8080);
  Serve({'/': folder}, port).then(({base}) => console.log(`Spellrun at ${base}/ (Ctrl+C stops)`));
}
