// The student's page in headless Chromium against a scripted stand-in host.
'use strict';
const { describe, it, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { MockHost, WEB_ROOT } = require('./mock_host');
const { launch, openPage } = require('./browser');

let browser;
const hosts = [];
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });
afterEach(async () => {
  for (const c of browser.contexts()) await c.close();
  while (hosts.length) await hosts.pop().stop();
});

async function mock(opts) {
  const h = await new MockHost(opts).start();
  hosts.push(h);
  return h;
}

async function visit(url, opts) {
  const page = await openPage(browser, url, opts);
  page.setDefaultTimeout(5000);
  return page;
}

const shown = (page, id) => page.waitForSelector(`#${id}:not([hidden])`);
const text = (page, sel) => page.locator(sel).innerText();

async function student(host, name, opts = {}) {
  const page = await visit(host.url + (opts.query || ''), opts);
  await page.fill('#name', name);
  await page.click('#join');
  await shown(page, 's-lobby');
  page.seat = host.seats[host.seats.length - 1];
  return page;
}

const joins = (host) => host.received.filter((r) => r.msg.t === 'join').map((r) => r.msg);
const answers = (host) => host.received.filter((r) => r.msg.t === 'answer');

describe('joining', () => {
  it('sends the typed name and the address\'s code, shows the waiting room, remembers the name',
    async () => {
      const host = await mock({ code: 'K7Q2', capacity: 30, extraPlayers: 4 });
      const page = await visit(host.url + '?code=k7q2');
      assert.equal(await page.isVisible('#code'), false, 'the code is not asked for');
      await page.fill('#name', '  Layla  ');
      await page.press('#name', 'Enter');
      await shown(page, 's-lobby');
      assert.deepEqual(joins(host), [{ t: 'join', name: 'Layla', code: 'K7Q2', token: '' }]);
      assert.equal(await text(page, '#lobby-game'), 'Science Friday');
      assert.equal(await text(page, '#lobby-host'), 'Host: Ms Rahman');
      assert.equal(await text(page, '#lobby-players'), 'Players: 5 of 30');
      assert.equal(await text(page, '#me'), 'Layla');
      await page.click('#s-lobby .leave');
      await shown(page, 's-join');
      await host.until(() => host.received.some((r) => r.msg.t === 'leave'), 'leave');
      await page.reload();
      assert.equal(await page.inputValue('#name'), 'Layla');
      assert.equal(await page.isVisible('#s-join'), true, 'a student who left is not rejoined');
    });

  it('counts other students joining the waiting room', async () => {
    const host = await mock({ capacity: 0 });
    const a = await student(host, 'Omar');
    await student(host, 'Omar');
    assert.equal(host.seats[1].name, 'Omar 2', 'the host names the second Omar');
    await a.waitForFunction(() => document.querySelector('#lobby-players').innerText === 'Players: 2');
  });

  it('asks for a name before it connects', async () => {
    const host = await mock();
    const page = await visit(host.url);
    await page.click('#join');
    assert.equal(await text(page, '#join-error'), 'Type your name to join.');
    assert.equal(host.connections, 0);
  });

  it('asks for the code after a wrong one, and joins with the typed code', async () => {
    const host = await mock({ code: 'K7Q2' });
    const page = await visit(host.url + '?code=ZZZZ');
    await page.fill('#name', 'Sam');
    await page.click('#join');
    await shown(page, 'code-row');
    assert.equal(await text(page, '#join-error'), 'Wrong code: check it with the teacher.');
    await page.fill('#code', 'k7q2');
    await page.click('#join');
    await shown(page, 's-lobby');
    assert.deepEqual(joins(host).map((j) => j.code), ['ZZZZ', 'K7Q2']);
  });

  it('says so when this device tried too many wrong codes, in either language', async () => {
    for (const [lang, said] of [
      ['en', 'Too many wrong codes from this device: wait a minute, then try again.'],
      ['ar', 'رموز خاطئة كثيرة من هذا الجهاز: انتظر دقيقة ثم حاول مجدداً.'],
    ]) {
      const host = await mock({ refuse: { reason: 'codeGuesses', text: 'Too many wrong join codes' } });
      const page = await visit(host.url + '?code=ZZZZ', { lang });
      await page.fill('#name', 'Sam');
      await page.click('#join');
      await shown(page, 'code-row');
      assert.equal(await text(page, '#join-error'), said);
    }
  });
});

describe('refusals say why in the page\'s language', () => {
  const cases = [
    { reason: 'full', en: 'This game is full.', ar: 'اكتمل عدد اللاعبين في هذه اللعبة', again: true },
    { reason: 'started', en: 'Sorry, the game has already started.', ar: 'عذراً، بدأت اللعبة بالفعل', again: true },
    { reason: 'removed', en: 'The teacher removed you from the game.', ar: 'أزالك المعلم من اللعبة', again: false },
    { reason: 'busy', en: 'Too many players from this device.', ar: 'عدد اللاعبين من هذا الجهاز كبير جداً.', again: true },
    { reason: 'lost', en: 'The connection to the host was lost', ar: 'انقطع الاتصال بالمضيف', again: true },
    { reason: 'other', text: 'The host is closing', en: 'The host is closing', ar: 'The host is closing', again: true },
    { reason: 'other', en: 'The host did not let you in.', ar: 'لم يسمح لك المضيف بالانضمام.', again: true },
    // A reason newer than the page: the host's own words.
    { reason: 'maintenance', text: 'Back in five minutes', en: 'Back in five minutes', ar: 'Back in five minutes', again: true },
  ];
  for (const c of cases) {
    for (const lang of ['en', 'ar']) {
      it(`${c.reason}${c.text ? ' with a text' : ''} (${lang})`, async () => {
        const host = await mock({ refuse: { reason: c.reason, text: c.text || '' } });
        const page = await visit(host.url, { lang });
        await page.fill('#name', 'Ali');
        await page.click('#join');
        await shown(page, 's-refused');
        assert.equal(await text(page, '#refused-text'), c[lang]);
        assert.equal(await page.isVisible('#again'), c.again);
        // A refused page does not knock again by itself.
        await page.waitForTimeout(1500);
        assert.equal(host.connections, 1);
      });
    }
  }
});

describe('a question turn', () => {
  const shapes = [
    { answers: ['Yes', 'No'], letters: 'AB', ar: 'أب' },
    { answers: ['Red', 'Green', 'Blue'], letters: 'ABC', ar: 'أبج' },
    { answers: ['1', '2', '3', '4'], letters: 'ABCD', ar: 'أبجد' },
  ];
  for (const s of shapes) {
    it(`${s.answers.length} answers: as many tiles, lettered, and keys beyond them do nothing`,
      async () => {
        const host = await mock();
        const en = await student(host, 'Ali');
        const ar = await student(host, 'Huda', { lang: 'ar' });
        host.question(2, 10, 'Pick one', s.answers, 1, 20);
        for (const [page, letters] of [[en, s.letters], [ar, s.ar]]) {
          await shown(page, 's-play');
          const tiles = page.locator('#tiles .tile:visible');
          assert.equal(await tiles.count(), s.answers.length);
          assert.equal((await page.locator('#tiles .tile:visible .badge').allInnerTexts()).join(''), letters);
          assert.deepEqual(await page.locator('#tiles .tile:visible .text').allInnerTexts(), s.answers);
        }
        assert.equal(await text(en, '#progress'), 'Question 2 of 10');
        assert.equal(await text(ar, '#progress'), 'السؤال 2 من 10');
        const beyond = String(s.answers.length + 1);
        if (s.answers.length < 4) await en.keyboard.press(beyond);
        await en.keyboard.press(String.fromCharCode(96 + s.answers.length));  // its last letter
        await host.until(() => en.seat.chosen, 'the answer');
        await en.keyboard.press('1');  // one answer a turn
        await en.waitForTimeout(200);
        assert.deepEqual(answers(host).map((a) => a.msg.n), [s.answers.length]);
      });
  }

  it('keys 1-4 and A-D answer', async () => {
    const cases = [['1', 1], ['2', 2], ['c', 3], ['D', 4], ['b', 2], ['٣', 3], ['ب', 2]];
    const host = await mock({ mode: 'everyone' });
    const page = await student(host, 'Ali');
    for (const [key, n] of cases) {
      host.question(1, 5, 'Which?', ['w', 'x', 'y', 'z'], 1, 0);
      await page.waitForSelector('#tiles .tile:not([disabled])');
      // Keys off the US layout (Arabic digits and letters) as a keyboard sends them.
      if (/[a-z0-9]/i.test(key)) await page.keyboard.press(key);
      else await page.evaluate((k) => document.dispatchEvent(new KeyboardEvent('keydown', { key: k })), key);
      await host.until(() => page.seat.chosen === n, `key ${key} to choose ${n}`);
    }
  });

  it('the countdown follows the host and turns urgent, announced, in its last seconds', async () => {
    const host = await mock();
    const page = await student(host, 'Ali');
    host.question(1, 3, 'Quick!', ['a', 'b'], 1, 10);
    await shown(page, 's-play');
    const seen = async (left) => {
      host.tick(left);
      await page.waitForFunction((l) => document.querySelector('#count').innerText === String(l), left);
      return {
        urgent: await page.locator('#count.urgent').count() === 1,
        said: await text(page, '#time-say'),
      };
    };
    assert.deepEqual(await seen(9), { urgent: false, said: '' });
    assert.deepEqual(await seen(4), { urgent: false, said: '' });
    assert.deepEqual(await seen(3), { urgent: true, said: '3 seconds left' });
    assert.deepEqual(await seen(1), { urgent: true, said: '1 second left' });
    assert.deepEqual(await seen(0), { urgent: false, said: '1 second left' });
  });

  it('an untimed question says so and shows no bar', async () => {
    const host = await mock();
    const page = await student(host, 'Ali', { lang: 'ar' });
    host.question(1, 3, 'خذ وقتك', ['نعم', 'لا'], 1, 0);
    await shown(page, 's-play');
    assert.equal(await text(page, '#count'), 'دون وقت محدد');
    assert.equal(await page.isVisible('#timebar'), false);
  });

  it('first answer takes it: the others see who took it and on which tile; the reveal marks it',
    async () => {
      const host = await mock({ mode: 'first' });
      const ali = await student(host, 'Ali');
      const huda = await student(host, 'Huda', { lang: 'ar' });
      const sam = await student(host, 'Sam');

      host.question(1, 3, '2 + 2 = ?', ['4', '5', '22'], 1, 20);
      await shown(ali, 's-play');
      await ali.click('#tiles .tile-1');
      await huda.waitForFunction(() => document.querySelector('#status').innerText.includes('Ali'));
      assert.equal(await text(huda, '#status'), 'أجاب Ali أولاً');
      assert.equal(await text(huda, '#tiles .tile-1 .sender'), 'Ali');
      assert.equal(await huda.locator('#tiles .tile:not([disabled])').count(), 0, 'the lock');
      assert.equal(await text(sam, '#status'), 'Ali answered first');
      assert.equal(await text(ali, '#status'), 'You answered first');
      await huda.keyboard.press('2');
      host.reveal();
      await shown(ali, 'banner');
      assert.equal(await text(ali, '#banner'), 'Right! +10');
      assert.equal(await text(ali, '#score'), '10');
      assert.equal(await text(sam, '#tiles .tile-1 .mark'), '\u2713');
      assert.equal(await sam.isVisible('#banner'), false, 'no banner for a turn taken by another');

      host.question(2, 3, 'Capital of Egypt?', ['Cairo', 'Giza', 'Luxor', 'Aswan'], 2, 20);
      await huda.waitForSelector('#tiles .tile:not([disabled])');
      await huda.click('#tiles .tile-3');
      host.reveal();
      await shown(huda, 'banner');
      assert.equal(await text(huda, '#banner'), 'خطأ \u221210');
      assert.equal(await text(huda, '#tiles .tile-3 .mark'), '\u2717');
      assert.equal(await text(huda, '#tiles .tile-2 .mark'), '\u2713');
      assert.equal(await text(ali, '#tiles .tile-3 .mark'), '\u2717', 'everyone sees the wrong one');
      assert.equal(await text(huda, '#score'), '0');

      host.question(3, 3, 'Too slow', ['a', 'b'], 1, 2);
      await shown(sam, 's-play');
      host.tick(1);
      host.tick(0);
      host.reveal();
      await shown(sam, 'banner');
      assert.equal(await text(sam, '#banner'), "Time's up!");
      assert.equal(await text(huda, '#banner'), 'انتهى الوقت!');
      assert.deepEqual(answers(host).map((a) => [a.seat.name, a.msg.n]),
        [['Ali', 1], ['Huda', 3]], 'a locked page sends nothing');
    });

  it('everyone answers: "Answer sent" with the letter and how many answered', async () => {
    const host = await mock({ mode: 'everyone', extraPlayers: 28 });
    const ali = await student(host, 'Ali');
    const huda = await student(host, 'Huda', { lang: 'ar' });
    host.question(1, 1, 'Which planet is red?', ['Venus', 'Mars', 'Earth'], 2, 20);
    await shown(ali, 's-play');
    assert.equal(await text(ali, '#status'), '0 of 30 answered');
    await ali.click('#tiles .tile-2');
    await ali.waitForFunction(() => document.querySelector('#status').innerText.includes('1 of'));
    assert.equal(await text(ali, '#status'), 'Answer sent: B\n1 of 30 answered');
    await huda.waitForFunction(() => document.querySelector('#status').innerText.includes('1'));
    assert.equal(await text(huda, '#status'), 'أجاب 1 من 30');
    assert.equal(await huda.locator('#tiles .tile:not([disabled])').count(), 3, 'Huda may still answer');
    await huda.keyboard.press('c');
    await huda.waitForFunction(() => document.querySelector('#status').innerText.includes('2 من'));
    assert.equal(await text(huda, '#status'), 'أُرسلت إجابتك: ج\nأجاب 2 من 30');
    host.reveal();
    await shown(huda, 'banner');
    assert.equal(await text(ali, '#banner'), 'Right! +10');
    assert.equal(await text(huda, '#banner'), 'خطأ \u221210');
    // Drawn as read: the sign stays before the number in the Arabic line.
    const order = await huda.evaluate(() => {
      const node = [...document.querySelectorAll('#banner bdi')].pop().firstChild;
      const at = (i) => { const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1);
        return r.getBoundingClientRect().left; };
      return at(0) < at(1);
    });
    assert.equal(order, true, 'the minus is drawn left of the 10');
  });
});

describe('results', () => {
  it('show the student\'s place, the table in the host\'s order and the own answers', async () => {
    const host = await mock({ mode: 'everyone' });
    const ali = await student(host, 'Ali');
    const huda = await student(host, 'Huda', { lang: 'ar' });
    host.question(1, 2, 'Q one', ['r1', 'w1'], 1, 20);
    await shown(ali, 's-play');
    await ali.click('#tiles .tile-1');
    await huda.click('#tiles .tile-2');
    await host.until(() => huda.seat.chosen, 'Huda');
    host.reveal();
    host.question(2, 2, 'Q two', ['r2', 'w2'], 1, 20);
    await ali.waitForSelector('#tiles .tile:not([disabled])');
    await ali.click('#tiles .tile-1');
    await host.until(() => ali.seat.chosen, 'Ali');
    host.reveal();
    host.finish(2);
    await shown(ali, 's-results');
    await shown(huda, 's-results');
    assert.equal(await text(ali, '#rank'), 'Your place: 1 of 2');
    assert.equal(await text(huda, '#rank'), 'مركزك: 2 من 2');
    // Every cell, the answered count too (a phone hides that column).
    const rows = (page) => page.$$eval('#table tbody tr',
      (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    const table = [['1', 'Ali', '2', '2', '0', '20'], ['2', 'Huda', '1', '0', '1', '0']];
    assert.deepEqual(await rows(ali), table);
    assert.deepEqual(await rows(huda), table);
    assert.equal(await text(ali, 'tr.me-row .name'), 'Ali');
    assert.equal(await text(huda, 'tr.me-row .name'), 'Huda');
    assert.deepEqual(await ali.locator('#mine li .q').allInnerTexts(), ['Q one', 'Q two']);
    assert.deepEqual(await huda.locator('#mine li p').allInnerTexts(),
      ['Q one', 'إجابتك: w1 \u2717 \u221210', 'الإجابة الصحيحة: r1']);
  });

  it('a student who answered nothing is told so', async () => {
    const host = await mock();
    const page = await student(host, 'Ali');
    host.finish(3);
    await shown(page, 's-results');
    assert.equal(await page.isVisible('#no-answers'), true);
    assert.deepEqual(await page.$$eval('#table tbody td', (tds) => tds.map((c) => c.textContent)),
      ['1', 'Ali', '0', '0', '0', '0']);
  });
});

describe('keeping the seat', () => {
  it('a dropped link comes back into its seat by itself, with the seat\'s token', async () => {
    const host = await mock();
    const page = await student(host, 'Ali');
    const seat = page.seat;
    host.question(1, 5, 'Still there?', ['yes', 'no'], 1, 20);
    await shown(page, 's-play');
    host.drop(seat);
    await shown(page, 's-lost');
    await host.until(() => seat.rejoins === 1, 'the rejoin', 8000);
    await page.waitForSelector('#tiles .tile:not([disabled])');
    assert.equal(joins(host).at(-1).token, seat.token);
    assert.equal(host.seats.length, 1, 'the same seat, not a second one');
    await page.click('#tiles .tile-1');
    await host.until(() => seat.chosen === 1, 'an answer after the rejoin');
  });

  it('back from sleep, a link that only looks open is replaced at once', async () => {
    const host = await mock();
    const page = await student(host, 'Ali');
    const seat = page.seat;
    host.freeze(seat);
    host.question(1, 5, 'Awake?', ['yes', 'no'], 1, 20);
    await page.waitForTimeout(300);
    assert.equal(await page.isVisible('#s-lobby'), true, 'nothing reached the page');
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await host.until(() => seat.rejoins === 1, 'the rejoin after the wake', 6000);
    await page.waitForSelector('#tiles .tile:not([disabled])');
    assert.equal(host.connections, 2);
  });

  it('keeps trying while the host is away, and gets in when it is back', async () => {
    const host = await mock();
    const page = await student(host, 'Ali');
    const seat = page.seat;
    const before = host.connections;
    // The host refuses upgrades for a while: the page backs off and tries again.
    const listeners = host.http.listeners('upgrade');
    host.http.removeAllListeners('upgrade');
    host.http.on('upgrade', (req, socket) => socket.destroy());
    host.drop(seat);
    await shown(page, 's-lost');
    await page.waitForTimeout(2000);
    host.http.removeAllListeners('upgrade');
    for (const l of listeners) host.http.on('upgrade', l);
    await host.until(() => seat.rejoins === 1, 'the rejoin', 12000);
    await shown(page, 's-lobby');
    assert.equal(host.connections, before + 1, 'one socket once the host was back');
  });

  it('a reloaded page takes its seat back without asking', async () => {
    const host = await mock({ mode: 'everyone', greet: true });
    const page = await student(host, 'Ali');
    const seat = page.seat;
    host.question(1, 5, 'Reload me', ['a', 'b', 'c'], 3, 20);
    await shown(page, 's-play');
    await page.click('#tiles .tile-3');
    await host.until(() => seat.chosen === 3, 'the answer');
    host.holdJoins = true;
    await page.reload();
    await host.until(() => host.held.length, 'the rejoin');
    await page.waitForTimeout(300);
    assert.equal(await page.isVisible('#s-connecting'), true, 'not asked for a name again');
    host.releaseJoins();
    await shown(page, 's-play');
    await page.waitForFunction(() => document.querySelector('#status').innerText.startsWith('Answer sent: C'));
    assert.equal(joins(host).at(-1).token, seat.token);
    assert.equal(host.seats.length, 1);
  });

  it('a host that lost its game says so on the open link, and the page waits on it', async () => {
    const host = await mock();
    const page = await student(host, 'Ali');
    host.question(1, 5, 'Hello?', ['a', 'b'], 1, 20);
    await shown(page, 's-play');
    host.sendRaw(page.seat, { phase: 'lost', reason: 'lost', name: 'Ali', token: page.seat.token });
    await shown(page, 's-lost');
    await page.waitForTimeout(1500);
    assert.equal(host.connections, 1, 'the link stays');
    host.tick(12);
    await page.waitForSelector('#tiles .tile:not([disabled])');
  });

  it('a student removed by the host is told and does not come back', async () => {
    const host = await mock();
    const page = await student(host, 'Ali', { lang: 'ar' });
    const seat = page.seat;
    host.kick(seat);
    await shown(page, 's-refused');
    assert.equal(await text(page, '#refused-text'), 'أزالك المعلم من اللعبة');
    assert.equal(await page.isVisible('#again'), false);
    const n = host.connections;
    await page.waitForTimeout(2500);
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await page.reload();
    await page.waitForTimeout(500);
    assert.equal(host.connections, n, 'no new connection, even after a reload');
    assert.equal(await page.isVisible('#s-join'), true);
  });
});

describe('the page itself', () => {
  it('follows the browser\'s language, right to left in Arabic, and keeps a switched one', async () => {
    const host = await mock();
    const page = await visit(host.url, { lang: 'ar' });
    assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]),
      ['ar', 'rtl']);
    assert.equal(await text(page, '#join'), 'انضمام');
    const box = await page.locator('#join').boundingBox();
    const label = await page.locator('label[for=name]').boundingBox();
    assert.ok(label.x + label.width > box.x + box.width - 40, 'the label sits on the right');
    await page.click('#lang');
    assert.equal(await text(page, '#join'), 'Join');
    await page.reload();
    assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]),
      ['en', 'ltr']);
  });

  it('fetches nothing but its own files, and stays small', async () => {
    const host = await mock();
    const page = await visit(host.url, { lang: 'ar' });
    await page.waitForLoadState('networkidle');
    const outside = page.requests.filter((u) => !u.startsWith(host.url));
    assert.deepEqual(outside, []);
    let gz = 0;
    for (const f of fs.readdirSync(WEB_ROOT)) {
      gz += zlib.gzipSync(fs.readFileSync(path.join(WEB_ROOT, f)), { level: 9 }).length;
    }
    assert.ok(gz < 150 * 1024, `the page is ${gz} bytes compressed`);
    assert.deepEqual(page.errors, []);
  });

  it('answer tiles are real buttons with their letter and text for a screen reader', async () => {
    const host = await mock();
    const page = await student(host, 'Ali');
    host.question(1, 1, 'Name the colour', ['Red', 'Blue'], 1, 20);
    await shown(page, 's-play');
    assert.equal(await page.getByRole('button', { name: 'A: Red' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'B: Blue' }).count(), 1);
    assert.equal(await page.locator('#question[aria-live=polite]').innerText(), 'Name the colour');
    let focused = '';
    for (let i = 0; i < 4 && !/tile/.test(focused); i++) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement.className);
    }
    assert.match(focused, /tile-1/, 'the first tile is reached with Tab');
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.equal(outline, 'solid', 'the focus is visible');
  });
});
