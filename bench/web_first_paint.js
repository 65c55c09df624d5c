// The student's page's first paint in headless Chromium, from the browser's own Performance API:
// first-paint and first-contentful-paint after the navigation's start (the page's request), each
// load in a fresh context (nothing cached). Serves the page itself on loopback unless given a
// host's address.
//   tests/browser/run.sh BUILD/browser-node bench/web_first_paint.js [--runs N] [URL]
'use strict';
const path = require('path');
const { MockHost } = require(path.join(__dirname, '../tests/browser/mock_host'));
const { launch } = require(path.join(__dirname, '../tests/browser/browser'));

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

(async () => {
  const args = process.argv.slice(2);
  let runs = 30, url = '';
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--runs') runs = Number(args[++i]);
    else url = args[i];
  }
  if (!(runs > 0 && runs <= 1000)) throw new Error('--runs takes 1 to 1000');
  const host = url ? null : await new MockHost().start();
  if (host) url = host.url;
  if (!/^http:\/\/(127\.|localhost[:/])/.test(url)) throw new Error('loopback addresses only');
  const browser = await launch();
  const fp = [], fcp = [], response = [];
  try {
    for (let i = 0; i < runs; i++) {
      const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
      const page = await context.newPage();
      await page.goto(url, { waitUntil: 'load' });
      const m = await page.evaluate(() => new Promise((done) => {
        const read = () => {
          const paint = Object.fromEntries(performance.getEntriesByType('paint')
            .map((e) => [e.name, e.startTime]));
          const nav = performance.getEntriesByType('navigation')[0];
          if (paint['first-contentful-paint'] == null) { requestAnimationFrame(read); return; }
          done({ fp: paint['first-paint'], fcp: paint['first-contentful-paint'],
            response: nav.responseEnd - nav.requestStart });
        };
        read();
      }));
      fp.push(m.fp);
      fcp.push(m.fcp);
      response.push(m.response);
      await context.close();
    }
  } finally {
    await browser.close();
    if (host) await host.stop();
  }
  const f = (xs, q) => quantile([...xs].sort((a, b) => a - b), q).toFixed(1);
  console.log(`web_first_paint runs=${runs} first_paint_ms_p50=${f(fp, 0.5)} ` +
    `first_paint_ms_p95=${f(fp, 0.95)} first_contentful_paint_ms_p50=${f(fcp, 0.5)} ` +
    `first_contentful_paint_ms_p95=${f(fcp, 0.95)} html_response_ms_p50=${f(response, 0.5)} ` +
    `served_by=${host ? 'mock' : url}`);
})().catch((e) => { console.error(e.message || e); process.exit(1); });
