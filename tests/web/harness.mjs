// The browser tests' scaffolding: the built page served from this process on a free local
// port, and the system's Chromium started headless with a profile and fonts of its own.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };

// Serves the folder's files, nothing outside it, as a static host does: a folder's address
// gives its index.html, and a client that accepts gzip gets the file compressed (each file
// compressed once). Resolves to { url, close }; close also ends open connections.
export function startSite(folder) {
  const root = path.resolve(folder);
  const packed = new Map();
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    let file = path.join(root, name);
    if (file === root || (file.startsWith(root + path.sep) && fs.existsSync(file) && fs.statSync(file).isDirectory()))
      file = path.join(file, 'index.html');
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      'Vary': 'Accept-Encoding' };
    let body = fs.readFileSync(file);
    if (/\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
      const key = `${file} ${fs.statSync(file).mtimeMs}`;
      if (!packed.has(key)) packed.set(key, zlib.gzipSync(body, { level: 9 }));
      body = packed.get(key);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => {
        server.close(done);
        server.closeAllConnections();
      }),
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

// A test file's served site and browser: EXPLOSIONS_SITE served and Chromium started, with
// the output folder made first; resolves to { site, browser, close }.
export async function startSiteAndBrowser(out) {
  fs.mkdirSync(out, { recursive: true });
  const site = await startSite(process.env.EXPLOSIONS_SITE);
  const browser = await launchBrowser(out);
  return { site, browser, close: async () => { await browser.close(); await site.close(); } };
}

// One Lighthouse run (its mobile or desktop preset) in the browser behind the DevTools
// endpoint browserWs, for the given categories; the JSON report is written to file if given.
export async function runLighthouse(browserWs, url, preset, categories, file) {
  const { default: lighthouse } = await import('lighthouse');
  const { default: desktopConfig } = await import('lighthouse/core/config/desktop-config.js');
  const port = Number(new URL(browserWs).port);
  const result = await lighthouse(url, { port, output: 'json', logLevel: 'error', locale: 'en-US',
    onlyCategories: categories }, preset === 'desktop' ? desktopConfig : undefined);
  if (file) fs.writeFileSync(file, result.report);
  return result.lhr;
}
