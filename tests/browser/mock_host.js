// A stand-in for the host's web port in the page's tests: serves the page's files and speaks the
// students' WebSocket protocol, playing a game that each test scripts step by step. Loopback only.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const crypto = require('crypto');
const { WebSocketServer } = require('ws');

const WEB_ROOT = path.resolve(__dirname, '../../assets/web');
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml',
};

class MockHost {
  constructor(opts = {}) {
    this.mode = opts.mode || 'first';
    this.capacity = opts.capacity ?? 30;
    this.code = opts.code || '';
    this.refuseWith = opts.refuse || null;  // {reason, text}: every join is refused so
    this.game = opts.game ?? 'Science Friday';
    this.host = opts.host ?? 'Ms Rahman';
    this.extraPlayers = opts.extraPlayers ?? 0;  // seats of other devices, for the counts
    this.greet = !!opts.greet;
    this.seats = [];
    this.received = [];  // {seat, msg} in arrival order; seat null before a join took one
    this.connections = 0;
    this.phase = 'lobby';
    this.q = null;
    this.left = null;
    this.takenBy = null;
    this.results = null;
    this.waiters = [];
    this.holdJoins = false;  // joins wait for releaseJoins(), to see the page between
    this.held = [];
  }

  releaseJoins() {
    this.holdJoins = false;
    for (const go of this.held.splice(0)) go();
  }

  async start() {
    this.http = http.createServer((req, res) => this.serve(req, res));
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 4096 });
    this.http.on('upgrade', (req, socket, head) => {
      if (new URL(req.url, 'http://x').pathname !== '/ws') { socket.destroy(); return; }
      this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws));
    });
    await new Promise((ok) => this.http.listen(0, '127.0.0.1', ok));
    this.port = this.http.address().port;
    this.url = `http://127.0.0.1:${this.port}/`;
    return this;
  }

  async stop() {
    for (const c of this.wss.clients) c.terminate();
    await new Promise((ok) => this.wss.close(ok));
    this.http.closeAllConnections();
    await new Promise((ok) => this.http.close(ok));
  }

  serve(req, res) {
    const p = new URL(req.url, 'http://x').pathname;
    const name = p === '/' ? 'index.html' : p.slice(1);
    if (!/^[\w-]+\.(html|js|css|svg)$/.test(name)) { res.writeHead(404).end(); return; }
    fs.readFile(path.join(WEB_ROOT, name), (err, body) => {
      if (err) { res.writeHead(404).end(); return; }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)], 'Cache-Control': 'no-cache' });
      res.end(body);
    });
  }

  accept(ws) {
    this.connections++;
    // A host may say "not joined yet" before the page's join arrives.
    if (this.greet) ws.send(JSON.stringify({ t: 'state', phase: 'join' }));
    let seat = null;
    ws.on('message', (data) => {
      if (seat && seat.frozen === ws) return;
      let msg;
      try { msg = JSON.parse(String(data)); } catch { ws.close(); return; }
      this.received.push({ seat, msg });
      if (msg.t === 'join' && this.holdJoins) this.held.push(() => { seat = this.join(ws, msg); });
      else if (msg.t === 'join') seat = this.join(ws, msg);
      else if (msg.t === 'ping') ws.send(JSON.stringify({ t: 'pong' }));
      else if (msg.t === 'answer' && seat) this.answer(seat, msg.n);
      else if (msg.t === 'leave' && seat) { seat.left = true; seat.ws = null; }
      this.notify();
    });
    ws.on('close', () => { if (seat && seat.ws === ws) seat.ws = null; this.notify(); });
  }

  refuse(ws, reason, text = '') {
    ws.send(JSON.stringify({ t: 'state', phase: 'refused', reason, text }));
    ws.close();
    return null;
  }

  join(ws, msg) {
    if (this.refuseWith) return this.refuse(ws, this.refuseWith.reason, this.refuseWith.text);
    const back = msg.token && this.seats.find((s) => s.token === msg.token);
    if (back) {
      if (back.removed) return this.refuse(ws, 'removed', 'Removed by the host');
      if (back.ws) back.ws.terminate();
      back.ws = ws;
      back.rejoins++;
      this.sendTo(back);
      return back;
    }
    if (this.code && String(msg.code || '') !== this.code) return this.refuse(ws, 'code', 'Wrong code');
    const typed = String(msg.name || '').trim();
    if (!typed) return this.refuse(ws, 'name', 'A name is needed');
    if (this.phase !== 'lobby') return this.refuse(ws, 'started', 'Sorry, The game has been started');
    if (this.capacity && this.seats.length + this.extraPlayers >= this.capacity) {
      return this.refuse(ws, 'full', 'Players reached to the max count');
    }
    let name = typed;
    for (let k = 2; this.seats.some((s) => s.name === name); k++) name = `${typed} ${k}`;
    const seat = {
      name, token: crypto.randomBytes(12).toString('hex'), ws, score: 0, chosen: 0, rejoins: 0,
      answers: [], removed: false, left: false,
    };
    this.seats.push(seat);
    this.pushAll();
    return seat;
  }

  answer(seat, n) {
    if (this.phase !== 'question' || seat.chosen || !this.q) return;
    if (!(n >= 1 && n <= this.q.answers.length)) return;
    if (this.mode === 'first') {
      if (this.takenBy) return;
      seat.chosen = n;
      this.takenBy = { name: seat.name, n };
      this.phase = 'locked';
    } else {
      seat.chosen = n;
    }
    this.pushAll();
  }

  // What one seat sees now.
  view(seat) {
    const s = { t: 'state', phase: this.phase, mode: this.mode, game: this.game, host: this.host,
      name: seat.name, token: seat.token, score: seat.score };
    if (this.phase === 'lobby') {
      s.players = this.seats.filter((x) => !x.left).length + this.extraPlayers;
      if (this.capacity) s.capacity = this.capacity;
    }
    if (['question', 'locked', 'reveal'].includes(this.phase)) {
      s.question = this.q;
      if (this.q.time > 0 && this.left != null) s.left = this.left;
      s.chosen = seat.chosen;
      if (this.mode === 'everyone' && this.phase !== 'reveal') {
        s.answered = this.seats.filter((x) => x.chosen).length + (this.othersAnswered || 0);
        s.of = this.seats.length + this.extraPlayers;
        if (seat.chosen && this.phase === 'question') s.phase = 'locked';
      }
      if (this.takenBy) { s.takenBy = this.takenBy.name; s.takenAt = this.takenBy.n; }
    }
    if (this.phase === 'reveal') {
      s.right = this.q.right;
      s.banner = seat.banner;
      s.points = seat.points;
    }
    if (this.phase === 'results') {
      s.results = this.results;
      s.rank = this.results.find((r) => r.name === seat.name).rank;
      s.mine = seat.answers;
    }
    return s;
  }

  sendTo(seat) {
    if (seat.ws && seat.ws.readyState === 1 && seat.frozen !== seat.ws) seat.ws.send(JSON.stringify(this.view(seat)));
  }

  pushAll() { for (const s of this.seats) if (!s.removed && !s.left) this.sendTo(s); }

  // ---- the script of a game, called by the tests ----

  ready() { this.phase = 'ready'; this.pushAll(); }

  // answers[right - 1] is the right one.
  question(n, of, text, answers, right, time = 20) {
    this.q = { n, of, text, answers, time, right };
    this.phase = 'question';
    this.left = time > 0 ? time : null;
    this.takenBy = null;
    this.othersAnswered = 0;
    for (const s of this.seats) { s.chosen = 0; s.banner = ''; s.points = 0; }
    this.pushAll();
  }

  tick(left) { this.left = left; this.pushAll(); }

  reveal() {
    const timedOut = this.left === 0;
    for (const s of this.seats) {
      if (s.chosen) {
        const good = s.chosen === this.q.right;
        s.points = good ? 10 : -10;
        s.banner = good ? 'right' : 'wrong';
        s.score = Math.max(0, s.score + s.points);
        s.answers.push({ question: this.q.text, right: this.q.answers[this.q.right - 1],
          mine: this.q.answers[s.chosen - 1], score: s.points });
      } else {
        s.banner = timedOut ? 'timeout' : '';
        s.points = 0;
      }
    }
    this.phase = 'reveal';
    this.pushAll();
  }

  finish(questions) {
    const rows = this.seats.map((s) => {
      const right = s.answers.filter((a) => a.score === 10).length;
      return { name: s.name, questions, answers: s.answers.length, right,
        wrong: s.answers.length - right, score: s.score };
    });
    rows.sort((a, b) => b.score - a.score);
    rows.forEach((r, i) => { r.rank = i + 1; });
    this.results = rows;
    this.phase = 'results';
    this.pushAll();
  }

  // Cuts a seat's link without a word, as a sleeping phone or a lost Wi-Fi does.
  drop(seat) { if (seat.ws) seat.ws.terminate(); seat.ws = null; }

  // The link stays open but nothing passes, as when a phone slept through its Wi-Fi's change.
  freeze(seat) { seat.frozen = seat.ws; }

  kick(seat) {
    seat.removed = true;
    if (seat.ws) this.refuse(seat.ws, 'removed', 'Removed by the host');
    seat.ws = null;
  }

  sendRaw(seat, state) { seat.ws.send(JSON.stringify({ t: 'state', ...state })); }

  // Resolves when pred() holds, checked at every message and link change.
  until(pred, what, ms = 5000) {
    if (pred()) return Promise.resolve();
    return new Promise((ok, fail) => {
      const w = { pred, ok };
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((x) => x !== w);
        fail(new Error(`mock host: timed out waiting for ${what}`));
      }, ms);
      w.ok = () => { clearTimeout(timer); ok(); };
      this.waiters.push(w);
    });
  }

  notify() {
    for (const w of [...this.waiters]) {
      if (w.pred()) { this.waiters = this.waiters.filter((x) => x !== w); w.ok(); }
    }
  }
}

module.exports = { MockHost, WEB_ROOT };
