// The page against a real `quillmark host --headless` on 127.0.0.1: three browser students at
// 390x844 (one in Arabic) and two native bots play a whole game; every table equals the host's.
// A page reloaded mid-game takes its seat back.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { launch, openPage } = require('./browser');

const QUILLMARK = process.env.QM_QUILLMARK;
const SPEED = '4';

// A child whose output lines are kept, and awaited by prefix.
function run(args, name, dir) {
  const child = spawn(QUILLMARK, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const out = fs.createWriteStream(path.join(dir, name + '.out'));
  child.lines = [];
  child.waiters = [];
  let partial = '';
  const take = (chunk) => {
    out.write(chunk);
    partial += chunk;
    const lines = partial.split('\n');
    partial = lines.pop();
    for (const l of lines) {
      child.lines.push(l);
      for (const w of [...child.waiters]) if (l.startsWith(w.prefix)) { w.ok(l); child.waiters.splice(child.waiters.indexOf(w), 1); }
    }
  };
  child.stdout.setEncoding('utf8').on('data', take);
  child.stderr.setEncoding('utf8').on('data', (c) => out.write(c));
  child.done = new Promise((ok) => child.on('exit', (code) => { out.end(); ok(code); }));
  child.line = (prefix, ms = 30000) => {
    const have = child.lines.find((l) => l.startsWith(prefix));
    if (have) return Promise.resolve(have);
    return new Promise((ok, fail) => {
      const t = setTimeout(() => fail(new Error(`${name}: no line "${prefix}" in ${ms} ms:\n` +
        child.lines.join('\n'))), ms);
      child.waiters.push({ prefix, ok: (l) => { clearTimeout(t); ok(l); } });
    });
  };
  return child;
}

const field = (line, key) => (line.match(new RegExp(`(?:^| )${key}=(\\S+)`)) || [])[1];

// The host's rows as the page shows them; equal scores share a place.
function pageRows(hostRows) {
  const place = (r) => 1 + hostRows.filter((o) => o.FinalScore > r.FinalScore).length;
  return hostRows.map((r) => [String(place(r)), r.name, String(r.answersCount),
    String(r.rightAnswers), String(r.wrongAnswers), String(r.FinalScore)]);
}

// Answers whatever the page offers, at once or after a moment, until the results show.
async function play(page, seed, onTurn) {
  let rnd = seed;
  const next = () => { rnd = (rnd * 1103515245 + 12345) % 2147483648; return rnd; };
  let turns = 0;
  for (;;) {
    const what = await page.waitForFunction(() => {
      if (!document.querySelector('#s-results').hidden) return 'end';
      const open = document.querySelectorAll('#tiles .tile:not([disabled]):not([hidden])');
      return open.length ? String(open.length) + '|' + document.querySelector('#progress').textContent : null;
    }, null, { timeout: 60000, polling: 50 }).then((h) => h.jsonValue());
    if (what === 'end') return turns;
    const [count, progress] = what.split('|');
    turns++;
    if (onTurn && await onTurn(turns, progress)) continue;
    await page.waitForTimeout(next() % 150);
    const n = 1 + (next() % Number(count));
    await page.keyboard.press(String(n));
    // Until this turn is no longer open here.
    await page.waitForFunction((p) => {
      if (!document.querySelector('#s-results').hidden) return true;
      const open = document.querySelector('#tiles .tile:not([disabled]):not([hidden])');
      return !open || document.querySelector('#progress').textContent !== p;
    }, progress, { timeout: 60000, polling: 50 });
  }
}

describe('a real host', { skip: !QUILLMARK && 'QM_QUILLMARK is not set' }, () => {
  let browser, dir;
  before(async () => {
    browser = await launch();
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-browser-'));
  });
  after(async () => { await browser.close(); });

  it('three browsers and two bots play a game to the host\'s table; a reload keeps its seat',
    async () => {
      const lobbyPort = String(20000 + ((process.pid * 7 + 13) % 20000));
      const host = run(['host', '--headless', '--game', 'Browsers', '--player', 'Teacher',
        '--max-players', '8', '--start-when', '6', '--start-delay', '1', '--port', '0',
        '--web-port', '0', '--bind', '127.0.0.1', '--lobby-port', lobbyPort,
        '--broadcast', '127.255.255.255', '--play', '--answer', 'random', '--think', '1',
        '--speed', SPEED, '--linger', '5', '--timeout', '150',
        '--data-dir', path.join(dir, 'host'), '--seed', '5'], 'host', dir);
      let bots = null;
      try {
        const web = await host.line('web address=');
        const hosting = await host.line('hosting ');
        const url = `http://127.0.0.1:${field(web, 'port')}/`;
        const gamePort = field(hosting, 'port');

        const students = [
          { name: 'Layla', lang: 'en' }, { name: 'هدى', lang: 'ar' }, { name: 'Sam', lang: 'en' },
        ];
        for (const s of students) {
          s.page = await openPage(browser, url, { lang: s.lang, width: 390, height: 844 });
          s.page.setDefaultTimeout(30000);
          await s.page.fill('#name', s.name);
          await s.page.click('#join');
          await s.page.waitForSelector('#s-lobby:not([hidden])');
        }
        assert.equal(await students[1].page.evaluate(() => document.documentElement.dir), 'rtl');
        bots = run(['bot', '--count', '2', '--name', 'Bot', '--join', `127.0.0.1:${gamePort}`,
          '--answer', 'random', '--think', '1', '--think-spread', '1', '--speed', SPEED,
          '--timeout', '150', '--seed', '7'], 'bots', dir);

        let reloaded = false;
        const plays = students.map((s, i) => play(s.page, 17 + i, i !== 2 ? null : async (turn) => {
          if (turn !== 3 || reloaded) return false;
          reloaded = true;
          await s.page.reload();
          await s.page.waitForFunction(() => !document.querySelector('#s-play').hidden ||
            !document.querySelector('#s-results').hidden);
          return true;
        }));
        const turns = await Promise.all(plays);
        assert.equal(reloaded, true, 'the reload happened mid-game');
        assert.equal(await bots.done, 0, 'the bots ended well');
        assert.equal(await host.done, 0, 'the host ended well');

        const tableLine = [...host.lines].reverse().find((l) => l.startsWith('{"results":'));
        assert.ok(tableLine, 'the host printed its table');
        const hostRows = JSON.parse(tableLine).results;
        assert.equal(hostRows.length, 6, 'the teacher, three browsers and two bots, once each');
        for (const line of bots.lines.filter((l) => l.startsWith('{'))) {
          assert.deepEqual(JSON.parse(line).results, hostRows, 'a bot\'s table');
        }
        const expected = pageRows(hostRows);
        for (const s of students) {
          const rows = await s.page.$$eval('#table tbody tr',
            (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
          assert.deepEqual(rows, expected, `${s.name}'s table`);
          const mine = await s.page.locator('#me').innerText();
          assert.equal(mine, s.name);
          const row = expected.find((r) => r[1] === s.name);
          const rank = await s.page.locator('#rank').innerText();
          assert.equal(rank, s.lang === 'ar' ? `مركزك: ${row[0]} من 6` : `Your place: ${row[0]} of 6`);
        }
        assert.ok(turns.some((t) => t > 0), 'the browsers had open turns to answer');
        const answered = hostRows.filter((r) => students.some((s) => s.name === r.name))
          .reduce((n, r) => n + r.answersCount, 0);
        assert.ok(answered > 0, 'the host recorded browsers\' answers');
        fs.rmSync(dir, { recursive: true, force: true });  // kept when something failed
      } finally {
        host.kill();
        if (bots) bots.kill();
      }
    });

  it('a host whose students need the code: the QR code\'s address joins at once, the bare one asks',
    async () => {
      const lobbyPort = String(20000 + ((process.pid * 7 + 14) % 20000));
      const mine = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-browser-code-'));
      const host = run(['host', '--headless', '--game', 'Coded', '--player', 'Teacher',
        '--need-code', '--port', '0', '--web-port', '0', '--bind', '127.0.0.1',
        '--lobby-port', lobbyPort, '--broadcast', '127.255.255.255', '--timeout', '60',
        '--data-dir', path.join(mine, 'host'), '--seed', '5'], 'host', mine);
      try {
        const web = await host.line('web address=');
        const code = field(await host.line('hosting '), 'code');
        const url = `http://127.0.0.1:${field(web, 'port')}/`;
        const scanned = await openPage(browser, url + '?code=' + code.replace(/-/g, ''),
          { lang: 'en', width: 390, height: 844 });
        assert.equal(await scanned.isVisible('#code'), false, 'the code is not asked for');
        await scanned.fill('#name', 'Layla');
        await scanned.click('#join');
        await scanned.waitForSelector('#s-lobby:not([hidden])');

        const bare = await openPage(browser, url, { lang: 'en', width: 390, height: 844 });
        await bare.fill('#name', 'Sam');
        await bare.click('#join');
        await bare.waitForSelector('#code-row:not([hidden])');
        assert.equal(await bare.locator('#join-error').innerText(),
          'This game needs its code: type the one on the teacher\'s screen.');
        await bare.fill('#code', code.toLowerCase());
        await bare.click('#join');
        await bare.waitForSelector('#s-lobby:not([hidden])');
        await host.line('joined id=3 name=Sam');
        fs.rmSync(mine, { recursive: true, force: true });  // kept when something failed
      } finally {
        host.kill();
      }
    });
});
