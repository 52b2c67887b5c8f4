// Lighthouse against the served page, as a visitor's browser gets it from a static host that
// compresses: accessibility and best practices must score 1 and SEO at least 0.95, for the
// mobile and the desktop presets. These categories do not depend on the machine's speed; the
// performance score does, so it is measured by measure.mjs, not asserted here. Run by
// ./test.sh after page.test.mjs, with the same EXPLOSIONS_SITE and EXPLOSIONS_OUT.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { runLighthouse, startSiteAndBrowser } from './harness.mjs';

const out = process.env.EXPLOSIONS_OUT;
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

// The audits that cost a category points, for the failure message.
function failing(lhr, category) {
  return lhr.categories[category].auditRefs
    .filter((ref) => ref.weight > 0 && lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1)
    .map((ref) => `${ref.id}: ${lhr.audits[ref.id].title}`);
}

describe('Lighthouse on the served page', () => {
  for (const preset of ['mobile', 'desktop']) {
    test(`${preset}: accessibility 1, best practices 1, SEO at least 0.95`, async () => {
      const lhr = await runLighthouse(browser.wsEndpoint(), site.url, preset,
        ['accessibility', 'best-practices', 'seo'], path.join(out, `lighthouse-${preset}.json`));
      assert.deepEqual(lhr.runtimeError ?? null, null);
      const scores = Object.fromEntries(Object.entries(lhr.categories).map(([k, c]) => [k, c.score]));
      assert.equal(scores.accessibility, 1, failing(lhr, 'accessibility').join('; '));
      assert.equal(scores['best-practices'], 1, failing(lhr, 'best-practices').join('; '));
      assert.ok(scores.seo >= 0.95, `SEO ${scores.seo}: ${failing(lhr, 'seo').join('; ')}`);
    });
  }
});
