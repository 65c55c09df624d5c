// Every screen of the student's page at a phone's and a laptop's size (and zoomed), in both
// languages: nothing runs off the side or is cut, every button is big enough to tap. Each screen
// is saved as a picture under QM_SCREENSHOTS (the build folder) for people to look at.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { MockHost } = require('./mock_host');
const { launch, openPage } = require('./browser');

const OUT = process.env.QM_SCREENSHOTS || path.resolve('screenshots');
const SIZES = [
  { name: '390x844', width: 390, height: 844 },
  { name: '1024x768', width: 1024, height: 768 },
  { name: '320x568', width: 320, height: 568, noPictures: true },
  // A laptop's browser zoomed to 200%.
  { name: '1024x768@200', width: 512, height: 384, scale: 2, noPictures: true },
];
const LONG_NAME = 'Alexandria-Margaretha Papadopoulou';

let browser;
before(async () => { browser = await launch(); fs.mkdirSync(OUT, { recursive: true }); });
after(async () => { await browser.close(); });

// What is wrong with the shown page's layout, as readable lines.
function layoutFaults() {
  const vw = document.documentElement.clientWidth;
  const faults = [];
  const name = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
    (el.className && typeof el.className === 'string' ? '.' + el.className.split(' ').join('.') : '');
  if (document.documentElement.scrollWidth > vw + 1) {
    faults.push(`the page scrolls sideways (${document.documentElement.scrollWidth} > ${vw})`);
  }
  for (const wrap of document.querySelectorAll('.tablewrap')) {
    if (wrap.getClientRects().length && wrap.scrollWidth > wrap.clientWidth + 1) {
      faults.push(`the results table scrolls sideways (${wrap.scrollWidth} > ${wrap.clientWidth})`);
    }
  }
  for (const el of document.querySelectorAll('body *')) {
    if (!el.getClientRects().length || el.closest('.sr')) continue;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden') continue;
    const inScroller = el.closest('.tablewrap');
    const r = el.getBoundingClientRect();
    if (!inScroller && (r.left < -1 || r.right > vw + 1)) faults.push(`${name(el)} runs off the side`);
    const cuts = el.scrollWidth > el.clientWidth + 1 && style.overflowX !== 'auto' &&
      style.textOverflow !== 'ellipsis' && el.tagName !== 'INPUT';
    if (cuts && el.clientWidth > 0 && ['hidden', 'clip'].includes(style.overflowX)) {
      faults.push(`${name(el)} cuts its content`);
    }
    if ((el.tagName === 'BUTTON' || el.tagName === 'INPUT') && (r.height < 44 || r.width < 44)) {
      faults.push(`${name(el)} is too small to tap (${Math.round(r.width)}x${Math.round(r.height)})`);
    }
  }
  return faults;
}

async function look(page, size, lang, screen) {
  await page.evaluate(() => document.fonts.ready);
  const faults = await page.evaluate(layoutFaults);
  assert.deepEqual(faults, [], `${screen} at ${size.name} in ${lang}`);
  if (!size.noPictures) {
    await page.screenshot({ path: path.join(OUT, `${lang}-${size.name}-${screen}.png`),
      animations: 'disabled' });
  }
}

async function visit(host, size, lang, query = '') {
  const page = await openPage(browser, host.url + query, {
    lang, width: size.width, height: size.height,
  });
  if (size.scale) {
    await page.context().close();
    const context = await browser.newContext({
      viewport: { width: size.width, height: size.height }, deviceScaleFactor: size.scale,
      locale: lang === 'ar' ? 'ar-EG' : 'en-GB',
    });
    const zoomed = await context.newPage();
    await zoomed.goto(host.url + query);
    zoomed.setDefaultTimeout(5000);
    return zoomed;
  }
  page.setDefaultTimeout(5000);
  return page;
}

const shown = (page, id) => page.waitForSelector(`#${id}:not([hidden])`);
const QUESTIONS = {
  en: {
    q: 'Which of these animals can live both in water and on land for most of its life?',
    a: ['Frog', 'Salmon', 'Eagle', 'A very long answer that needs two lines on a phone'],
  },
  ar: {
    q: 'أيُّ هذه الحيواناتِ يعيشُ في الماءِ وعلى اليابسةِ معظمَ حياتِه؟',
    a: ['الضِّفدع', 'السَّلمون', 'النَّسر', 'إجابةٌ طويلةٌ جداً تحتاجُ إلى سطرين على الهاتف'],
  },
};

for (const size of SIZES) {
  for (const lang of ['en', 'ar']) {
    describe(`${lang} at ${size.name}`, () => {
      it('a game from joining to the results', async () => {
        const host = await new MockHost({ mode: 'first', capacity: 30, extraPlayers: 11 }).start();
        try {
          const page = await visit(host, size, lang);
          await shown(page, 's-join');
          await look(page, size, lang, 'join');
          await page.fill('#name', LONG_NAME);
          host.holdJoins = true;
          await page.click('#join');
          await shown(page, 's-connecting');
          await look(page, size, lang, 'connecting');
          await host.until(() => host.held.length, 'the join');
          host.releaseJoins();
          await shown(page, 's-lobby');
          await look(page, size, lang, 'waiting');

          host.ready();
          await shown(page, 's-ready');
          await look(page, size, lang, 'get-ready');

          const { q, a } = QUESTIONS[lang];
          host.question(3, 25, q, a, 1, 20);
          await shown(page, 's-play');
          await look(page, size, lang, 'question');
          host.tick(3);
          await page.waitForSelector('#count.urgent');
          await look(page, size, lang, 'question-urgent');

          // Another student takes the question.
          host.seats.push({ name: 'Huda', token: 'x', score: 0, chosen: 0, answers: [], rejoins: 0 });
          host.answer(host.seats[1], 2);
          await page.waitForSelector('#tiles .tile-2 .sender:not([hidden])');
          await look(page, size, lang, 'lock');
          host.reveal();
          await page.waitForSelector('#tiles .tile-1.right');
          await look(page, size, lang, 'reveal-other');

          host.question(4, 25, q, a, 1, 20);
          await page.waitForSelector('#tiles .tile:not([disabled])');
          await page.click('#tiles .tile-1');
          await host.until(() => host.seats[0].chosen === 1, 'the answer');
          host.reveal();
          await shown(page, 'banner');
          await look(page, size, lang, 'reveal-right');

          host.question(5, 25, q, a, 1, 20);
          await page.waitForSelector('#tiles .tile:not([disabled])');
          await page.click('#tiles .tile-4');
          await host.until(() => host.seats[0].chosen === 4, 'the answer');
          host.reveal();
          await shown(page, 'banner');
          await look(page, size, lang, 'reveal-wrong');

          host.question(6, 25, q, a.slice(0, 2), 1, 5);
          await shown(page, 's-play');
          host.tick(0);
          host.reveal();
          await shown(page, 'banner');
          await look(page, size, lang, 'reveal-timeout');

          for (let i = 0; i < 9; i++) {
            host.seats.push({ name: i % 2 ? `طالب ${i}` : `Student number ${i}`, token: 't' + i,
              score: 0, chosen: 0, answers: [], rejoins: 0 });
          }
          host.seats[5].score = 40;
          host.seats[0].answers.push({ question: q, right: a[0], mine: a[0], score: 10 });
          host.finish(25);
          await shown(page, 's-results');
          await look(page, size, lang, 'results');

          host.drop(host.seats[0]);
          host.http.removeAllListeners('upgrade');
          host.http.on('upgrade', (req, socket) => socket.destroy());
          host.question(7, 25, q, a, 1, 20);
          await page.waitForSelector('#results-note:not([hidden])');
          await look(page, size, lang, 'results-disconnected');
          await page.close();
        } finally {
          await host.stop();
        }
      });

      it('the everyone-answers game', async () => {
        const host = await new MockHost({ mode: 'everyone', extraPlayers: 29 }).start();
        try {
          const page = await visit(host, size, lang);
          await page.fill('#name', 'Ali');
          await page.click('#join');
          await shown(page, 's-lobby');
          const { q, a } = QUESTIONS[lang];
          host.question(1, 10, q, a.slice(0, 3), 2, 30);
          host.othersAnswered = 11;
          await shown(page, 's-play');
          await page.click('#tiles .tile-2');
          await page.waitForFunction(() => /12/.test(document.querySelector('#status').innerText));
          await look(page, size, lang, 'everyone-sent');
          await page.close();
        } finally {
          await host.stop();
        }
      });

      it('every refusal and the lost link', async () => {
        const refusals = ['full', 'started', 'removed', 'busy', 'other'];
        for (const reason of refusals) {
          const host = await new MockHost({ refuse: { reason, text: 'The host is closing' } }).start();
          try {
            const page = await visit(host, size, lang);
            await page.fill('#name', 'Ali');
            await page.click('#join');
            await shown(page, 's-refused');
            await look(page, size, lang, `refused-${reason}`);
            await page.close();
          } finally {
            await host.stop();
          }
        }
        const coded = await new MockHost({ code: 'K7Q2' }).start();
        try {
          const page = await visit(coded, size, lang, '?code=AAAA');
          await page.fill('#name', 'Ali');
          await page.click('#join');
          await shown(page, 'code-row');
          await look(page, size, lang, 'refused-code');
          await page.fill('#code', 'K7Q2');
          await page.click('#join');
          await shown(page, 's-lobby');
          coded.http.removeAllListeners('upgrade');
          coded.http.on('upgrade', (req, socket) => socket.destroy());
          coded.drop(coded.seats[0]);
          await shown(page, 's-lost');
          await look(page, size, lang, 'lost-connection');
          await page.close();
        } finally {
          await coded.stop();
        }
      });
    });
  }
}
