// The browser tests' scaffolding: the built page served from this process on a free local
// port, and the system's Chromium started headless with a profile and fonts of its own.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png' };

// Serves the folder's files, nothing outside it; resolves to { url, close }.
export function startSite(folder) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

// The machine's font cache may be stale for another configuration; a configuration with a
// cache of its own gives the button its label's glyphs on any machine.
function fontConfig(folder) {
  const file = path.resolve(folder, 'fonts.conf');
  fs.writeFileSync(file, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <dir>/usr/share/fonts</dir>
  <cachedir>${path.resolve(folder, 'font-cache')}</cachedir>
</fontconfig>
`);
  return file;
}

export function launchBrowser(folder) {
  const profile = fs.mkdtempSync(path.join(folder, 'profile-'));
  return puppeteer.launch({
    executablePath: process.env.EXPLOSIONS_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    env: { ...process.env, FONTCONFIG_FILE: fontConfig(folder) },
    defaultViewport: { width: 800, height: 700 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`],
  });
}
