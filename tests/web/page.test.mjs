// The browser page in headless Chromium: what a visitor sees and does, the proof that the
// page runs the same program as the native build (its trace equals the recorder's, hash for
// hash), and the window contract's table run against the page's window. Run by ./test.sh
// after scripts/web.sh --build-only; needs
//   EXPLOSIONS_SITE      the built page (build/web/site)
//   EXPLOSIONS_RECORDER  the native explosions-record
//   EXPLOSIONS_OUT       a folder for screenshots and the browser's profile
// and takes the contract's page from EXPLOSIONS_CONTRACT_PAGE, else from contract-page/ beside
// the site, where the same build puts it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startSite, startSiteAndBrowser } from './harness.mjs';

const out = process.env.EXPLOSIONS_OUT;
const recorder = process.env.EXPLOSIONS_RECORDER;
let site;
let browser;

let served;

before(async () => {
  served = await startSiteAndBrowser(out);
  ({ site, browser } = served);
});

after(async () => {
  await served?.close();
});

// A page with its console watched: every error message and uncaught exception is kept.
async function openPage(query = '') {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url + 'index.html' + query);
  return { page, errors };
}

// The program's exports exist before its WebAssembly is ready, and calling one then throws, which
// would end a wait for good: they are called once the runtime has started. Waits poll on a
// timer, not on animation frames, so that a slow start never stalls them.
const framesRun = (page) => page.evaluate(() => (window.Module?.calledRun ? Module._explosions_frames() : 0));
const waitForFrames = (page, n) =>
  page.waitForFunction((k) => window.Module?.calledRun && Module._explosions_frames() >= k, { polling: 100 }, n);
const waitForScript = (page) => page.waitForFunction(() => window.explosionsDone === true, { timeout: 120000 });
const pageTrace = (page) => page.evaluate(() => window.explosionsTrace);

// A refused script: the reason (a text, or a pattern) in window.explosionsError, as the one
// console error, and no frame run.
async function expectRefused(query, reason) {
  const { page, errors } = await openPage(query);
  await waitForScript(page);
  const error = await page.evaluate(() => window.explosionsError);
  if (reason instanceof RegExp) assert.match(error, reason, query);
  else assert.equal(error, reason, query);
  assert.equal(await framesRun(page), 0, query);
  assert.equal(errors.length, 1, `${query}: ${errors.join('\n')}`);
  await page.close();
}

// The native recorder's trace for the same script, one object per frame.
function recorderTrace(args) {
  const file = path.join(out, 'native-trace.jsonl');
  execFileSync(recorder, [...args, '--trace', file]);
  return fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
}

// The frame whose drain handled the press that took the count from `before` up.
function frameOfPresses(trace, beforeCount) {
  const row = trace.find((t) => t.explosionCount > beforeCount);
  assert.ok(row, 'no frame handled the presses');
  return row;
}

// The canvas as the visitor sees it, hashed as the program hashes a frame (FNV-1a over R, G, B).
const canvasHash = (page) =>
  page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0xcbf29ce484222325n;
    for (let i = 0; i < d.length; i += 4)
      for (let k = 0; k < 3; ++k) h = ((h ^ BigInt(d[i + k])) * 0x100000001b3n) & 0xffffffffffffffffn;
    return h.toString(16).padStart(16, '0');
  });

const canvasPixels = (page) =>
  page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });

describe('the page on the real clock', () => {
  test('loads without console errors, titles itself fps: N - M and lays out canvas and button', async () => {
    const { page, errors } = await openPage();
    await waitForFrames(page, 30);
    assert.match(await page.title(), /^fps: \d+ - \d+$/);
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
      return { screen: box('screen'), next: box('next'), label: document.getElementById('next').textContent,
        view: [innerWidth, innerHeight] };
    });
    assert.equal(layout.label, 'Next Explosion');
    assert.deepEqual([layout.screen.width, layout.screen.height], [600, 580]);
    assert.deepEqual([layout.next.width, layout.next.height], [600, 20]);
    assert.equal(layout.next.top, layout.screen.bottom);
    // Centred: as much room left as right, above as below.
    assert.ok(Math.abs(layout.screen.left - (layout.view[0] - layout.screen.right)) <= 1);
    assert.ok(Math.abs(layout.screen.top - (layout.view[1] - layout.next.bottom)) <= 1);
    await page.screenshot({ path: path.join(out, 'page.png') });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the title reads the rate at which frames are shown: about 60 on a 60 Hz display', async () => {
    // The page's clock is stepped by a 60th of a second per animation frame, and by a
    // microsecond per reading so that the frame cap's wait ends, before the page's own script
    // runs: the figure depends on neither the machine's load nor the time a frame takes.
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      let now = 1000;
      performance.now = () => (now += 0.001);
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => request(() => {
        now += 1000 / 60;
        callback(now);
      });
    });
    await page.goto(site.url + 'index.html');
    await waitForFrames(page, 400);
    assert.match(await page.title(), /^fps: (59|60) - (59|60|61)$/);
    await page.close();
  });

  test('a hidden page runs no frames, keeps its presses, and comes back without a burst', async () => {
    const { page, errors } = await openPage();
    await waitForFrames(page, 10);
    const count = await page.evaluate(() => Module._explosions_count());
    const hiddenFrames = await page.evaluate(async () => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
      const at = Module._explosions_frames();
      for (let i = 0; i < 3; ++i) document.getElementById('next').click();
      for (let i = 0; i < 20; ++i) await new Promise(requestAnimationFrame);
      return Module._explosions_frames() - at;
    });
    assert.equal(hiddenFrames, 0);
    const shown = await page.evaluate(async () => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      document.dispatchEvent(new Event('visibilitychange'));
      const at = Module._explosions_frames();
      for (let i = 0; i < 10; ++i) await new Promise(requestAnimationFrame);
      return { frames: Module._explosions_frames() - at, count: Module._explosions_count() };
    });
    assert.equal(shown.count, count + 3);
    // One frame per animation frame; the time away is not made up.
    assert.ok(shown.frames >= 1 && shown.frames <= 11, `${shown.frames} frames in 10 animation frames`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Space presses the button from the start, a click does too; a reload starts afresh', async () => {
    const { page, errors } = await openPage();
    await waitForFrames(page, 5);
    // Nothing clicked or focused by the test: the button has the keyboard focus already.
    await page.keyboard.press('Space');
    await page.waitForFunction(() => Module._explosions_count() === 1);
    await page.click('#next');
    await page.waitForFunction(() => Module._explosions_count() === 2);
    await page.reload();
    await waitForFrames(page, 1);
    assert.equal(await page.evaluate(() => Module._explosions_count()), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// Every screen from a small phone to a 4K monitor: the block scales to fit, centred, with no
// scroll bar and nothing cut off; whole device pixels per canvas pixel wherever the block fits
// at its own size; on touch screens a button a finger can hit. Each layout is saved as a
// screenshot (layout-WxH@D.png) to be looked at.
describe('the page on every screen', () => {
  const screens = [
    // width, height (CSS pixels), device pixel ratio, touch
    [320, 568, 3, true], [390, 844, 3, true], [844, 390, 3, true], [820, 1180, 2, true],
    [1366, 768, 1, false], [1366, 768, 2, false], [1920, 1080, 1, false], [1920, 1080, 2, false],
    [3840, 2160, 1, false], [3840, 2160, 2, false],
  ];
  for (const [width, height, ratio, touch] of screens) {
    test(`${width} x ${height} at ${ratio}x${touch ? ', touch' : ''}`, async () => {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.setViewport({ width, height, deviceScaleFactor: ratio, isMobile: touch, hasTouch: touch });
      await page.goto(site.url + 'index.html');
      await waitForFrames(page, 3);
      const got = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        const next = document.getElementById('next');
        const view = document.documentElement;
        return { screen: box('screen'), next: box('next'), status: document.getElementById('status').hidden,
          crisp: document.getElementById('screen').classList.contains('crisp'),
          font: parseFloat(getComputedStyle(next).fontSize), tag: next.tagName, label: next.textContent,
          labelFits: next.scrollWidth <= next.clientWidth && next.scrollHeight <= next.clientHeight,
          scroll: [view.scrollWidth, view.scrollHeight, view.clientWidth, view.clientHeight] };
      });
      const { screen, next } = got;
      const where = `${width} x ${height} at ${ratio}x: ${JSON.stringify(got)}`;
      // No scroll bar, nothing outside the viewport.
      assert.ok(got.scroll[0] <= got.scroll[2] && got.scroll[1] <= got.scroll[3], where);
      assert.ok(screen.left >= 0 && screen.top >= 0 && next.right <= width + 0.01 &&
        next.bottom <= height + 0.01, where);
      // Centred, to the device pixel.
      assert.ok(Math.abs(screen.left - (width - next.right)) <= 1, where);
      assert.ok(Math.abs(screen.top - (height - next.bottom)) <= 1, where);
      // The picture keeps its shape; the button lies under it, as wide, and is a real one.
      assert.ok(Math.abs(screen.width / screen.height - 600 / 580) < 0.005, where);
      assert.ok(Math.abs(next.top - screen.bottom) < 0.01 && Math.abs(next.width - screen.width) < 0.01, where);
      assert.deepEqual([got.tag, got.label, got.labelFits], ['BUTTON', 'Next Explosion', true], where);
      assert.ok(got.font >= 12, where);
      if (touch) assert.ok(next.height >= 44 && got.font >= 16, where);
      assert.equal(got.status, true, where);
      // Wherever the block fits at its own size, a whole number of device pixels per canvas
      // pixel, and the largest that fits; below that the block fills one side of the viewport.
      const fitsWhole = width >= 600 && height >= 580 + Math.max(20, touch ? 44 : 0);
      assert.equal(got.crisp, fitsWhole, where);
      if (got.crisp) {
        const steps = (screen.width * ratio) / 600;
        assert.ok(Math.abs(steps - Math.round(steps)) < 1e-6, where);
        const bigger = (Math.round(steps) + 1) / ratio;
        assert.ok(600 * bigger > width || 580 * bigger + Math.max(20 * bigger, touch ? 44 : 20) > height, where);
      } else {
        assert.ok(Math.abs(next.right - screen.left - width) < 1 || Math.abs(next.bottom - screen.top - height) < 1, where);
      }
      const shot = `layout-${width}x${height}@${ratio}.png`;
      await page.screenshot({ path: path.join(out, shot) });
      // A tap on a touch screen, a click otherwise, and Enter: each is one press.
      if (touch) await page.tap('#next');
      else await page.click('#next');
      await page.waitForFunction(() => Module._explosions_count() === 1);
      await page.focus('#next');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => Module._explosions_count() === 2);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('the page on a press script (virtual time)', () => {
  test('gives the native recorder\'s trace, hash for hash, with the vector kernels and without', async () => {
    const script = ['--frames', '130', '--press', '5', '--press', '40', '--press', '75x2',
      '--press-every', '50'];
    const native = recorderTrace(script);
    for (const query of ['?frames=130&press=5&press=40&press=75x2&press-every=50',
      '?frames=130&press=5&press=40&press=75x2&press-every=50&alternate-spans=1']) {
      const { page, errors } = await openPage(query);
      await waitForScript(page);
      assert.deepEqual(await pageTrace(page), native, query);
      // The canvas holds exactly the last frame the program drew.
      assert.equal(await canvasHash(page), native[native.length - 1].hash);
      assert.deepEqual(errors, []);
      if (!query.includes('alternate')) await page.screenshot({ path: path.join(out, 'script.png') });
      await page.close();
    }
  });

  test('a click on the real button lands where the recorder puts the first press', async () => {
    const clicked = await openPage('?frames=260');
    await waitForFrames(clicked.page, 3);
    await clicked.page.click('#next');
    await waitForScript(clicked.page);
    const trace = await pageTrace(clicked.page);
    const frame = frameOfPresses(trace, 0);
    assert.equal(frame.explosionCount, 1);
    assert.deepEqual(trace, recorderTrace(['--frames', '260', '--press', String(frame.frame)]));
    await clicked.page.screenshot({ path: path.join(out, 'click.png') });
    // Once its smoke is gone only the scorch differs from a run without the press: a 64 x 64
    // mark turned about its centre, the explosion's top-left corner at (106, 376).
    const plain = await openPage('?frames=260');
    await waitForScript(plain.page);
    const [a, b] = [await canvasPixels(clicked.page), await canvasPixels(plain.page)];
    let box = null;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
      const x = (i / 4) % 600;
      const y = Math.floor(i / 4 / 600);
      box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)]
        : [x, y, x, y];
    }
    assert.ok(box, 'the press left no mark');
    const reach = 32 * Math.SQRT2; // the corners of a turned 64 x 64 square
    const [cx, cy] = [106 + 32, 376 + 32];
    assert.ok(box[0] >= cx - reach && box[1] >= cy - reach && box[2] <= cx + reach &&
      box[3] <= cy + reach, `mark at ${box}`);
    assert.ok(box[0] <= cx && box[2] >= cx && box[1] <= cy && box[3] >= cy, `mark at ${box}`);
    assert.deepEqual([...clicked.errors, ...plain.errors], []);
    await clicked.page.close();
    await plain.page.close();
  });

  test('a storm of clicks in one animation frame: every press spawns, in order', async () => {
    const { page, errors } = await openPage('?frames=60');
    await waitForFrames(page, 5);
    await page.evaluate(() => {
      for (let i = 0; i < 7; ++i) document.getElementById('next').click();
    });
    await waitForScript(page);
    const trace = await pageTrace(page);
    const frame = frameOfPresses(trace, 0);
    assert.equal(frame.explosionCount, 7);
    assert.deepEqual(trace, recorderTrace(['--frames', '60', '--press', `${frame.frame}x7`]));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a hidden page loses no scripted frame and no click', async () => {
    const { page, errors } = await openPage('?frames=80');
    await waitForFrames(page, 5);
    await page.evaluate(async () => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
      for (let i = 0; i < 3; ++i) document.getElementById('next').click();
      for (let i = 0; i < 10; ++i) await new Promise(requestAnimationFrame);
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitForScript(page);
    const trace = await pageTrace(page);
    assert.equal(trace.length, 80);
    const frame = frameOfPresses(trace, 0);
    assert.deepEqual(trace, recorderTrace(['--frames', '80', '--press', `${frame.frame}x3`]));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('WebAssembly memory does not grow over frames without presses', async () => {
    const { page, errors } = await openPage('?frames=600');
    await waitForFrames(page, 100);
    const early = await page.evaluate(() => Module._explosions_memory_bytes());
    await waitForScript(page);
    assert.equal(await page.evaluate(() => Module._explosions_memory_bytes()), early);
    assert.equal((await pageTrace(page)).at(-1).nodes, 1); // the start-up scorch stays
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a bad script is refused with the reason, and runs nothing', async () => {
    for (const [query, reason] of [
      ['?frames=0', /--frames: '0'/],
      ['?frames=10&press=11', /--press: '11': F must be/],
      ['?frames=10&press=2x0', /K must be/],
      ['?frames=%2B5', /--frames: '\+5'/],
      ['?frames=10&press-every=-1', /--press-every/],
    ]) {
      await expectRefused(query, reason);
    }
  });
});

describe('the page refuses what the recorder refuses, and reports failures', () => {
  test('repeated options and scripts past the caps get the recorder\'s words', async () => {
    for (const [query, args] of [
      ['?frames=5&frames=6', ['--frames', '5', '--frames', '6']],
      ['?frames=9&press-every=2&press-every=3', ['--frames', '9', '--press-every', '2', '--press-every', '3']],
      ['?frames=2&press=1x1000000', ['--frames', '2', '--press', '1x1000000']],
      ['?frames=2&press=1x10000&press=2x1', ['--frames', '2', '--press', '1x10000', '--press', '2x1']],
      ['?frames=5&press-every=--frames', ['--frames', '5', '--press-every', '--frames']],
      ['?frames=', ['--frames', '']],
    ]) {
      const refused = spawnSync(recorder, args, { encoding: 'utf8' });
      assert.equal(refused.status, 2, query);
      const reason = refused.stderr.trim().replace(/^explosions-record: /, '');
      await expectRefused(query, reason);
    }
  });

  test('an option the page does not take is refused, naming what it takes', async () => {
    const takes = '(the page takes --frames, --press, --press-every, --alternate-spans)';
    for (const [query, reason] of [
      ['?frames=9&png=1:a.png', `--png is not an option of the page ${takes}`],
      ['?help', `--help is not an option of the page ${takes}`],
      ['?frames=9&frame=9', `unknown option --frame ${takes}`],
    ]) {
      await expectRefused(query, reason);
    }
  });

  test('a query string that names no option, as a link\'s tracking parameter, runs the live demo', async () => {
    const { page, errors } = await openPage('?ref=newsletter&campaign=x&frame=9');
    await waitForFrames(page, 30);
    assert.match(await page.title(), /^fps: \d+ - \d+$/);
    assert.equal(await page.evaluate(() => window.explosionsDone), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the page\'s own present parameter is no option of the program', async () => {
    const { page, errors } = await openPage('?frames=20&present=webgl');
    await waitForScript(page);
    assert.deepEqual(await pageTrace(page), recorderTrace(['--frames', '20']));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('memory that cannot grow ends the run with a message on the page', async () => {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (m) => {
      if (m.type() === 'error') errors.push(m.text());
    });
    // The page's memory may not grow past its start: the presses' explosions need more.
    await page.evaluateOnNewDocument(() => {
      WebAssembly.Memory.prototype.grow = function () {
        throw new RangeError('no more memory');
      };
    });
    await page.goto(site.url + 'index.html?frames=3&press=1x10000');
    await waitForScript(page);
    assert.equal(await page.evaluate(() => window.explosionsError), 'explosions: out of memory');
    assert.equal(await page.evaluate(() => document.getElementById('status-text').textContent),
      'The demo ran out of memory and stopped; reloading the page starts it afresh.');
    assert.equal(await page.evaluate(() => document.getElementById('next').disabled), true);
    assert.ok(errors.includes('explosions: out of memory'), errors.join('\n'));
    await page.close();
  });
});

// What the visitor is told: a title and a loading indicator with progress before the first
// frame, and every failure in one sentence in the page, with the button disabled.
describe('the page speaks', () => {
  test('on a slow connection: a title, then progress, then frames', async () => {
    // A first visit: a context of its own has no service worker serving the files already.
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    // The page's state, sampled from its first script until the first frame.
    await page.evaluateOnNewDocument(() => {
      window.samples = [];
      const sample = () => {
        const bar = document.getElementById('status-progress');
        if (!bar) return;
        window.samples.push({ title: document.title, shown: !document.getElementById('status').hidden,
          value: bar.position, text: document.getElementById('status-text').textContent,
          percent: document.getElementById('status-percent').textContent,
          frames: window.explosionsPage?.presented ?? 0 });
      };
      document.addEventListener('DOMContentLoaded', sample);
      const timer = setInterval(() => {
        sample();
        if (window.explosionsPage?.presented > 0) clearInterval(timer);
      }, 20);
    });
    await page.emulateNetworkConditions({ download: 150 * 1024, upload: 150 * 1024, latency: 200 });
    await page.goto(site.url + 'index.html');
    await waitForFrames(page, 1);
    const samples = await page.evaluate(() => window.samples);
    const loading = samples.filter((s) => s.frames === 0);
    assert.ok(loading.length > 0);
    for (const s of loading) {
      assert.equal(s.title, 'Explosions', JSON.stringify(s));
      assert.ok(s.shown, JSON.stringify(s));
    }
    const partial = loading.filter((s) => s.value > 0 && s.value < 1);
    assert.ok(partial.length > 0, JSON.stringify(loading));
    assert.ok(partial.every((s) => s.text === 'Loading the demo…' &&
      s.percent === `${Math.floor(s.value * 100)} %`), JSON.stringify(partial));
    const values = loading.map((s) => Math.max(0, s.value));
    assert.deepEqual(values, [...values].sort((a, b) => a - b));
    await page.waitForFunction(() => document.getElementById('status').hidden);
    // The loading indicator's colour is the mean of the first frame's ground (the rows below
    // the first explosion and the icons), within 2 in each channel, so that nothing flashes.
    const colours = await page.evaluate(() => {
      const rgb = (id) => getComputedStyle(document.getElementById(id)).backgroundColor.match(/\d+/g).map(Number);
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 200, c.width, c.height - 200).data;
      const sum = [0, 0, 0];
      for (let i = 0; i < d.length; i += 4) for (let k = 0; k < 3; ++k) sum[k] += d[i + k];
      return { status: rgb('status'), screen: rgb('screen'), ground: sum.map((v) => v / (d.length / 4)) };
    });
    assert.deepEqual(colours.status, colours.screen);
    assert.ok(colours.status.every((v, k) => Math.abs(v - colours.ground[k]) <= 2), JSON.stringify(colours));
    await context.close();
  });

  test('the first paint waits for no download: the program is asked for once it is shown', async () => {
    // As served, the page names no file beside it: its own icon is inside it.
    const served = await (await fetch(site.url + 'index.html')).text();
    assert.deepEqual([...served.matchAll(/<link[^>]*href="([^":]*)[":]/g)].map((m) => m[1]), ['data']);
    // Without paint times the program starts after an animation frame; without a performance
    // observer at all, likewise. Each way it starts and draws.
    const cases = [
      { name: 'paint times reported', ordered: true },
      { name: 'no paint times', hide: () => {
        Object.defineProperty(PerformanceObserver, 'supportedEntryTypes', { value: ['mark', 'measure'] });
      } },
      { name: 'no performance observer', hide: () => { delete window.PerformanceObserver; } },
    ];
    for (const c of cases) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      if (c.hide) await page.evaluateOnNewDocument(c.hide);
      await page.goto(site.url + 'index.html');
      await waitForFrames(page, 3);
      const times = await page.evaluate(() => ({
        paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
        program: performance.getEntriesByType('resource')
          .filter((r) => /explosions\.(js|wasm)$/.test(r.name)).map((r) => r.startTime) }));
      assert.equal(times.program.length, 2, `${c.name}: ${JSON.stringify(times)}`);
      // The icon file and the manifest are named by the page only then, each once; the icon
      // inside the page is a picture a browser can show.
      const links = await page.evaluate(async () => {
        const inside = new Image();
        inside.src = document.querySelector('link').href;
        await inside.decode();
        return [[inside.naturalWidth, inside.naturalHeight],
          ...[...document.querySelectorAll('link')].slice(1).map((l) => [l.rel, l.getAttribute('href')])];
      });
      assert.deepEqual(links, [[256, 256], ['icon', 'icon.png'], ['manifest', 'manifest.webmanifest']], c.name);
      if (c.ordered)
        assert.ok(times.program.every((t) => t > times.paint), `${c.name}: ${JSON.stringify(times)}`);
      await context.close();
    }
  });

  test('every failure in one sentence, the button disabled', async () => {
    const cases = [
      { name: 'a refused press script', query: '?frames=0x',
        told: /^The press script in the address was refused: --frames: '0x' is not/ },
      { name: 'the WebAssembly cannot be downloaded', fail: 'explosions.wasm', told: /could not be downloaded/ },
      { name: 'the WebAssembly is not found', fail: 'explosions.wasm', status: 404, told: /could not be downloaded/ },
      { name: 'the script cannot be downloaded', fail: 'explosions.js', told: /could not be downloaded/ },
      { name: 'no WebAssembly in the browser', noWasm: true, told: /cannot run WebAssembly/ },
      { name: 'the folder\'s page opened from disk', file: 'index.html', told: /open explosions\.html/ },
    ];
    for (const c of cases) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const thrown = [];
      page.on('pageerror', (e) => thrown.push(e.message));
      if (c.noWasm) await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
      if (c.fail) {
        await page.setRequestInterception(true);
        page.on('request', (r) => {
          if (!r.url().endsWith(c.fail)) r.continue();
          else if (c.status) r.respond({ status: c.status, body: '' });
          else r.abort();
        });
      }
      if (c.file) await page.goto('file://' + path.resolve(process.env.EXPLOSIONS_SITE, c.file));
      else await page.goto(site.url + 'index.html' + (c.query ?? ''));
      await page.waitForFunction(() => window.explosionsFailure || window.explosionsError, { polling: 100 });
      if (c.query) await page.waitForFunction(() => window.explosionsFailure);
      const shown = await page.evaluate(() => ({
        hidden: document.getElementById('status').hidden, role: document.getElementById('status').getAttribute('role'),
        text: document.getElementById('status-text').textContent, disabled: document.getElementById('next').disabled,
        progress: document.getElementById('status-progress').hidden }));
      assert.deepEqual([shown.hidden, shown.role, shown.disabled, shown.progress], [false, 'alert', true, true], c.name);
      assert.match(shown.text, c.told, c.name);
      // One sentence: a capital at the start, a full stop at the end and none between.
      assert.match(shown.text, /^[A-Z][^]*\.$/, c.name);
      assert.equal(shown.text.split(/[.!?]\s/).length, 1, `${c.name}: ${shown.text}`);
      assert.equal(await framesRun(page), 0, c.name);
      assert.deepEqual(thrown, [], c.name);
      await page.screenshot({ path: path.join(out, `failure-${cases.indexOf(c)}.png`) });
      await context.close();
    }
  });
});

// Installable and offline: the manifest names the icons, and after a first visit the service
// worker serves every file, so the page runs with the server gone and the network off.
describe('the page offline', () => {
  test('the manifest\'s icons are served', async () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(process.env.EXPLOSIONS_SITE, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'Explosions');
    assert.ok(manifest.icons.some((i) => i.sizes === 'any' || parseInt(i.sizes, 10) >= 192), JSON.stringify(manifest.icons));
    for (const icon of manifest.icons) {
      const response = await fetch(site.url + icon.src);
      assert.equal(response.status, 200, icon.src);
      assert.equal(response.headers.get('content-type'), icon.type, icon.src);
    }
  });

  test('a second visit draws frames with the network off, and a script gives the recorder\'s trace', async () => {
    const own = await startSite(process.env.EXPLOSIONS_SITE);
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const thrown = [];
    page.on('pageerror', (e) => thrown.push(e.message));
    await page.goto(own.url + 'index.html');
    await waitForFrames(page, 3);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { polling: 100, timeout: 60000 });
    await own.close();
    await page.setOfflineMode(true);
    await page.reload();
    await waitForFrames(page, 10);
    assert.match(await page.title(), /^fps: \d+ - \d+$/);
    assert.equal(await page.evaluate(() => window.explosionsFailure ?? null), null);
    await page.goto(own.url + 'index.html?frames=60&press=7x2');
    await waitForScript(page);
    assert.deepEqual(await pageTrace(page), recorderTrace(['--frames', '60', '--press', '7x2']));
    await page.screenshot({ path: path.join(out, 'offline.png') });
    assert.deepEqual(thrown, []);
    await context.close();
  });
});

// explosions.html: the program inside one page, opened from disk with no other file.
describe('the single file', () => {
  const single = () => 'file://' + path.resolve(process.env.EXPLOSIONS_SITE, 'explosions.html');

  test('runs from file:// and gives the native recorder\'s trace, hash for hash', async () => {
    const page = await browser.newPage();
    const errors = [];
    const requests = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(single() + '?frames=130&press=5&press=40&press=75x2&press-every=50');
    await waitForScript(page);
    const native = recorderTrace(['--frames', '130', '--press', '5', '--press', '40', '--press', '75x2',
      '--press-every', '50']);
    assert.deepEqual(await pageTrace(page), native);
    assert.equal(await canvasHash(page), native[native.length - 1].hash);
    // Nothing fetched but the page itself (and what it holds as data).
    assert.deepEqual(requests.filter((u) => !u.startsWith('data:')).map((u) => u.split('?')[0]), [single()]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('on the real clock: frames, the title\'s rate, presses', async () => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(single());
    await waitForFrames(page, 10);
    assert.match(await page.title(), /^fps: \d+ - \d+$/);
    await page.click('#next');
    await page.waitForFunction(() => Module._explosions_count() === 1);
    assert.equal(await page.evaluate(() => document.getElementById('status').hidden), true);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the window contract on the page\'s window', () => {
  test('every case of the table holds, or needs what a page cannot do', async (t) => {
    const folder = process.env.EXPLOSIONS_CONTRACT_PAGE ??
      path.join(process.env.EXPLOSIONS_SITE, '..', 'contract-page');
    const contractSite = await startSite(folder);
    const page = await browser.newPage();
    const errors = [];
    // An exception ends the table's run at once: it fails the test without the wait.
    const thrown = new Promise((resolve, reject) => page.on('pageerror', (e) => {
      errors.push(e.message);
      reject(e);
    }));
    thrown.catch(() => {});
    try {
      await page.goto(contractSite.url + 'contract.html');
      await Promise.race([
        page.waitForFunction(() => window.explosionsContractDone === true, { timeout: 120000 }),
        thrown]);
      const cases = await page.evaluate(() => window.explosionsContract);
      assert.ok(cases.length > 0, 'the table ran no case');
      for (const c of cases) {
        await t.test(c.name, { skip: c.skipped && 'the page cannot do what it needs' }, () => {
          assert.equal(c.failures, '');
        });
      }
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
      await contractSite.close();
    }
  });
});
