// Launches the system's Chromium, headless, through playwright-core (no browser download).
'use strict';
const { chromium } = require('playwright-core');

function launch() {
  return chromium.launch({ executablePath: process.env.QM_CHROMIUM || '/usr/bin/chromium' });
}

// A phone-sized page in the given browser language; every request it makes is kept.
async function openPage(browser, url, { lang = 'en', width = 390, height = 844 } = {}) {
  const context = await browser.newContext({
    viewport: { width, height }, locale: lang === 'ar' ? 'ar-EG' : 'en-GB',
    isMobile: width < 600, hasTouch: width < 600, deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  page.requests = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e));
  if (url) await page.goto(url);
  return page;
}

module.exports = { launch, openPage };
