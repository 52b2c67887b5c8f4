// Measures the built page in headless Chromium beside the native build and prints the
// figures; asserts nothing.
//   npm ci --prefix tests/web
//   node tests/web/measure.mjs SITE OUT [BENCH_SCRIPT] [--frame-only]
// SITE is the built page (build/web/site), OUT a folder for the browser's profile and the
// Lighthouse reports, BENCH_SCRIPT the native side (build/release/bench/bench_script unless
// given); --frame-only stops after the side-by-side frame. It prints:
// - what a visitor downloads, with gzip -9 as a compressing host sends it, and the single file;
// - the frame, side by side: the scripted session (600 frames, a press after every 10th) on
//   the page and natively on one drawing thread, alternated three times, with medians; the
//   page's frame also without the two calls into the browser that the native frame has no
//   counterpart of (the copy to the canvas and the tab's title), which is the same work as
//   the native frame's;
// - the time from navigation to the first frame on the canvas, the frame rate on the real
//   clock, putImageData against a WebGL texture;
// - Lighthouse's performance for the mobile and the desktop presets (score, largest paint,
//   blocking time), which depend on the machine's load: the load average is printed too.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

try {
  await import('puppeteer-core');
} catch {
  console.error('measure.mjs: the test packages are missing: run npm ci --prefix tests/web first');
  process.exit(2);
}
const { startSite, launchBrowser, runLighthouse } = await import('./harness.mjs');

const frameOnly = process.argv.includes('--frame-only');
const [siteFolder, out, benchArgument] = process.argv.slice(2).filter((a) => a !== '--frame-only');
if (!siteFolder || !out) {
  console.error('usage: node tests/web/measure.mjs SITE OUT [BENCH_SCRIPT] [--frame-only]');
  process.exit(2);
}
const bench = benchArgument ?? path.join(path.dirname(siteFolder), '..', 'release', 'bench', 'bench_script');
fs.mkdirSync(out, { recursive: true });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');
console.log(`load average at the start: ${load()}`);

// What a visitor downloads.
const gzipped = (name) => zlib.gzipSync(fs.readFileSync(path.join(siteFolder, name)), { level: 9 }).length;
let total = 0;
for (const name of ['index.html', 'explosions.js', 'explosions.wasm', 'icon.png', 'manifest.webmanifest']) {
  const bytes = gzipped(name);
  total += bytes;
  console.log(`gzip ${name}: ${bytes} bytes`);
}
console.log(`gzip, the page's first visit: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);
const single = fs.statSync(path.join(siteFolder, 'explosions.html')).size;
console.log(`explosions.html: ${single} bytes (${(single / 1024).toFixed(1)} KiB), ` +
  `${(gzipped('explosions.html') / 1024).toFixed(1)} KiB with gzip`);

const site = await startSite(siteFolder);
const browser = await launchBrowser(out);

// The scripted session on the page: the wall time of its frames (RunFrame alone, as the
// native figure) and the browser's own script time, both per frame.
async function pageSession() {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const script = async () => (await session.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'ScriptDuration').value;
  await page.goto(`${site.url}index.html?frames=600&press-every=10`);
  const before = await script();
  await page.waitForFunction(() => window.explosionsDone === true, { timeout: 300000, polling: 100 });
  const scriptMs = ((await script()) - before) * 1000;
  const { frameMs, browserMs } = await page.evaluate(() => {
    const frames = Module._explosions_frames();
    const p = window.explosionsPage;
    return { frameMs: Module._explosions_span_ms(0) / frames, browserMs: (p.presentMs + p.titleMs) / frames };
  });
  await page.close();
  return { frameMs, ownMs: frameMs - browserMs, browserMs, scriptMs: scriptMs / 600 };
}

function nativeSession() {
  const text = execFileSync(bench, ['--benchmark_filter=BM_ScriptedSessionOneThread',
    '--benchmark_format=json', '--benchmark_min_time=0.5'], { encoding: 'utf8' });
  const run = JSON.parse(text).benchmarks[0];
  nativeCpu.push(run.cpu_time / run.frames); // milliseconds of processor time per frame
  return run['ms/frame'];
}
// The native session's processor time per frame, beside its wall time: on a loaded machine
// a session of some hundred milliseconds is shared out in time slices and its wall time grows
// with the load, while a page's frame of a millisecond or two mostly runs within one slice.
const nativeCpu = [];

if (fs.existsSync(bench)) {
  const page = [];
  const native = [];
  for (let round = 0; round < 3; ++round) {
    native.push(nativeSession());
    page.push(await pageSession());
  }
  for (let round = 0; round < 3; ++round) {
    const r = page[round];
    console.log(`round ${round + 1}: native ${native[round].toFixed(3)} ms per frame, page ` +
      `${r.frameMs.toFixed(3)} ms, of which the copy to the canvas and the title ` +
      `${r.browserMs.toFixed(3)} ms, the rest ${r.ownMs.toFixed(3)} ms (script time ${r.scriptMs.toFixed(3)} ms)`);
  }
  const m = (key) => median(page.map((r) => r[key]));
  const [n, p, o, b, s] = [median(native), m('frameMs'), m('ownMs'), m('browserMs'), m('scriptMs')];
  console.log(`frame, medians: native on one drawing thread ${n.toFixed(3)} ms, page ${p.toFixed(3)} ms ` +
    `(${(p / n).toFixed(2)} times); without the copy to the canvas and the title (${b.toFixed(3)} ms) ` +
    `${o.toFixed(3)} ms (${(o / n).toFixed(2)} times); page's script time ${s.toFixed(3)} ms ` +
    `(${(s / n).toFixed(2)} times)`);
  const c = median(nativeCpu);
  console.log(`native processor time per frame, rounds 1 to 3: ${nativeCpu.map((t) => t.toFixed(3)).join(', ')} ms ` +
    `(median ${c.toFixed(3)}); the page's frame is ${(p / c).toFixed(2)} times that, without the copy to the ` +
    `canvas and the title ${(o / c).toFixed(2)} times`);
} else {
  console.log(`no ${bench}: build the release preset's bench_script for the side-by-side figures`);
}

if (frameOnly) {
  console.log(`load average at the end: ${load()}`);
  await browser.close();
  await site.close();
  process.exit(0);
}

const seconds = 3;
for (const present of ['', 'webgl']) {
  const firsts = [];
  // WebGL is compared by its rate and copy time alone: the first frame is putImageData's.
  for (let run = 0; run < (present ? 1 : 5); ++run) {
    const page = await browser.newPage();
    await page.goto(`${site.url}index.html${present ? '?present=' + present : ''}`);
    await page.waitForFunction(() => window.explosionsPage?.presented > 0);
    firsts.push(await page.evaluate(() => window.explosionsPage.firstFrameMs));
    if (run === 0) {
      // Presses keep some 30 explosions' particles on screen while the rate is measured.
      const result = await page.evaluate(async (s) => {
        const p = window.explosionsPage;
        const button = document.getElementById('next');
        const timer = setInterval(() => button.click(), 100);
        const [f0, ms0, n0, t0] = [Module._explosions_frames(), p.presentMs, p.presented, performance.now()];
        await new Promise((done) => setTimeout(done, s * 1000));
        clearInterval(timer);
        const elapsed = performance.now() - t0;
        return { fps: ((Module._explosions_frames() - f0) * 1000) / elapsed,
          presentMs: (p.presentMs - ms0) / (p.presented - n0), title: document.title };
      }, seconds);
      console.log(`${present || 'putImageData'}: ${result.fps.toFixed(1)} frames/s, ` +
        `${result.presentMs.toFixed(3)} ms per copy to the canvas, title "${result.title}"`);
    }
    await page.close();
  }
  console.log(`${present || 'putImageData'}: first frame after ${firsts.map((f) => f.toFixed(0)).join(', ')} ms ` +
    `(median ${median(firsts).toFixed(0)})`);
}

for (const preset of ['mobile', 'desktop']) {
  const lhr = await runLighthouse(browser.wsEndpoint(), site.url, preset, ['performance'],
    path.join(out, `lighthouse-performance-${preset}.json`));
  const audit = (id) => lhr.audits[id].numericValue.toFixed(0);
  console.log(`Lighthouse ${preset}: performance ${lhr.categories.performance.score}, largest paint ` +
    `${audit('largest-contentful-paint')} ms, blocking time ${audit('total-blocking-time')} ms, ` +
    `first paint ${audit('first-contentful-paint')} ms`);
}
console.log(`load average at the end: ${load()}`);
await browser.close();
await site.close();
