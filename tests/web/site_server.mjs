// A static server on the loopback address (a secure context) for the browser tests:
// the shipped site at /, and at /test/ and /tampered/ the same site with the
// stand-in MIDI ports put in front of the page's script. /tampered/ serves a
// resource file with one byte changed. Every request is kept, for the test
// that nothing comes from elsewhere.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.res': 'application/octet-stream', '.bin': 'application/octet-stream',
};

const STAND_IN_SCRIPTS = '<script src="sim/lumora_sim_unit.js"></script>\n'
  + '<script type="module" src="page/standin_page.mjs"></script>\n';

function inside(root, relative) {
  const full = path.resolve(root, '.' + path.posix.normalize('/' + relative));
  return full.startsWith(path.resolve(root) + path.sep) ? full : null;
}

export async function startSiteServer({ siteDir, simPath, imagesDir }) {
  const simDir = path.dirname(simPath);
  const requests = [];

  async function body(prefix, rest) {
    if (prefix === '') return { file: inside(siteDir, rest || 'index.html') };
    if (rest.startsWith('sim/')) return { file: inside(simDir, rest.slice(4)) };
    if (rest.startsWith('images/')) return { file: inside(imagesDir, rest.slice(7)) };
    if (rest.startsWith('page/') || rest.endsWith('.mjs')) return { file: inside(here, rest) };
    const name = rest || 'index.html';
    const file = inside(siteDir, name);
    if (name === 'index.html') {
      const html = await readFile(file, 'utf8');
      return { data: html.replace('<script src="lumora_core.js"></script>', STAND_IN_SCRIPTS + '<script src="lumora_core.js"></script>') };
    }
    if (name === 'updater.res' && prefix === 'tampered') {
      const bytes = await readFile(file);
      bytes[bytes.length - 1] ^= 0x01;
      return { data: bytes };
    }
    return { file };
  }

  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    const match = /^\/(test|tampered)\/(.*)$/.exec(url.pathname);
    const [prefix, rest] = match ? [match[1], match[2]] : ['', url.pathname.slice(1)];
    try {
      const found = await body(prefix, rest);
      const data = found.data ?? (found.file ? await readFile(found.file) : null);
      if (data === null) throw new Error('outside');
      const name = found.file ?? rest;
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store' });
      response.end(data);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}
