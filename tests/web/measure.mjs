// Measures the built page in headless Chromium and prints the figures; asserts nothing.
//   node tests/web/measure.mjs SITE OUT
// What a visitor downloads (gzip -9), the time from navigation to the first frame on the
// canvas, the frame rate, putImageData against a WebGL texture, and the frame time with the
// vector span kernels against the per-pixel loop (alternate frames of one scripted run).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { startSite, launchBrowser } from './harness.mjs';

const [siteFolder, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
let total = 0;
for (const name of ['index.html', 'explosions.js', 'explosions.wasm', 'icon.png']) {
  const bytes = zlib.gzipSync(fs.readFileSync(path.join(siteFolder, name)), { level: 9 }).length;
  total += bytes;
  console.log(`gzip ${name}: ${bytes} bytes`);
}
console.log(`gzip total: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);

const site = await startSite(siteFolder);
const browser = await launchBrowser(out);
const seconds = 3;

for (const present of ['', 'webgl']) {
  const firsts = [];
  for (let run = 0; run < 5; ++run) {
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
  firsts.sort((a, b) => a - b);
  console.log(`${present || 'putImageData'}: first frame after ${firsts.map((f) => f.toFixed(0)).join(', ')} ms (median ${firsts[2].toFixed(0)})`);
}

const page = await browser.newPage();
await page.goto(`${site.url}index.html?frames=600&press-every=10&alternate-spans=1`);
await page.waitForFunction(() => window.explosionsDone === true, { timeout: 120000 });
const spans = await page.evaluate(() => [Module._explosions_span_ms(0), Module._explosions_span_ms(1)]);
console.log(`frames with the vector kernels: ${(spans[0] / 300).toFixed(3)} ms each; ` +
  `with the per-pixel loop: ${(spans[1] / 300).toFixed(3)} ms each`);
await browser.close();
await site.close();
