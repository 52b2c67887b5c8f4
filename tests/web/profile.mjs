// Profiles the page's scripted session (600 frames, a press after every 10th) in headless
// Chromium and prints where its time goes, function by function (self time, then time with
// callees); asserts nothing. Build the page with its functions named first:
//   cmake --preset web-profile && cmake --build --preset web-profile
//   node tests/web/profile.mjs build/web-profile/site OUT [QUERY]
// QUERY replaces the page's query string (frames=600&press-every=10 unless given). The whole
// profile is written to OUT/page.cpuprofile, which Chromium's developer tools open.
import fs from 'node:fs';
import path from 'node:path';

try {
  await import('puppeteer-core');
} catch {
  console.error('profile.mjs: the test packages are missing: run npm ci --prefix tests/web first');
  process.exit(2);
}
const { startSite, launchBrowser } = await import('./harness.mjs');

const [siteFolder, out, query = 'frames=600&press-every=10'] = process.argv.slice(2);
if (!siteFolder || !out) {
  console.error('usage: node tests/web/profile.mjs SITE OUT [QUERY]');
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });
const site = await startSite(siteFolder);
const browser = await launchBrowser(out);
const page = await browser.newPage();
const session = await page.createCDPSession();
await session.send('Profiler.enable');
await session.send('Profiler.setSamplingInterval', { interval: 50 });
await session.send('Profiler.start');
await page.goto(`${site.url}index.html?${query}`);
await page.waitForFunction(() => window.explosionsDone === true, { timeout: 300000, polling: 100 });
const { profile } = await session.send('Profiler.stop');
const frames = await page.evaluate(() => Module._explosions_frames());
const frameMs = await page.evaluate(() => Module._explosions_span_ms(0) / Module._explosions_frames());
await browser.close();
await site.close();
fs.writeFileSync(path.join(out, 'page.cpuprofile'), JSON.stringify(profile));

// Self time per node from the samples, then per function name; time with callees counts a
// function once per sample however often it recurs on the stack.
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const parent = new Map();
for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
const self = new Map();
const total = new Map();
const name = (n) => n.callFrame.functionName || `(${n.callFrame.url.split('/').pop() || 'anonymous'})`;
for (let i = 0; i < profile.samples.length; ++i) {
  const ms = (profile.timeDeltas[i + 1] ?? 0) / 1000;
  let node = byId.get(profile.samples[i]);
  self.set(name(node), (self.get(name(node)) ?? 0) + ms);
  const seen = new Set();
  for (let id = node.id; id !== undefined; id = parent.get(id)) {
    const n = name(byId.get(id));
    if (seen.has(n)) continue;
    seen.add(n);
    total.set(n, (total.get(n) ?? 0) + ms);
  }
}
const idle = new Set(['(idle)', '(program)', '(garbage collector)', '(root)']);
const print = (title, map) => {
  console.log(title);
  for (const [n, ms] of [...map].filter(([n]) => !idle.has(n)).sort((a, b) => b[1] - a[1]).slice(0, 30))
    console.log(`  ${(ms / frames).toFixed(4)} ms/frame  ${n}`);
};
console.log(`${frames} frames, ${frameMs.toFixed(3)} ms per frame by the page's own clock`);
for (const n of idle) if (self.has(n)) console.log(`  ${(self.get(n) / frames).toFixed(4)} ms/frame  ${n}`);
print('self time per frame:', self);
print('with callees per frame:', total);
