// Serves the browser build (or any folder) on this machine, read-only:
//   node tools/web/serve.mjs [FOLDER, default build/web] [PORT, default 8080]
// then open http://127.0.0.1:PORT/ in a browser. Any static web server does
// as well; this one needs nothing but Node.js. The tests use Serve().
import {createServer} from 'node:http';
import {readFileSync, statSync} from 'node:fs';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.ttf': 'font/ttf', '.sf2': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8',
};

// Serves each mount (URL prefix -> folder) read-only on 127.0.0.1, on `port`
// (any free one by default); resolves to the server and its base address.
export function Serve(mounts, port = 0) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    for (const [prefix, mounted] of Object.entries(mounts)) {
      if (!path.startsWith(prefix)) continue;
      const folder = resolve(mounted);
      const file = normalize(join(folder, path.slice(prefix.length) || 'index.html'));
      if (!file.startsWith(folder + sep)) continue;
      try {
        const name = statSync(file).isDirectory() ? join(file, 'index.html') : file;
        const body = readFileSync(name);
        response.writeHead(200, {'Content-Type': types[extname(name)] || 'application/octet-stream',
                                 'Cache-Control': 'no-store'});
        response.end(body);
        return;
      } catch {
        continue;  // perhaps in the next folder
      }
    }
    response.writeHead(404, {'Content-Type': 'text/plain'});
    response.end('not found');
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
