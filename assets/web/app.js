// The student's page: shows the seat the host keeps for this browser and sends its choices.
// Every screen is drawn from the host's latest snapshot; the page holds no game rules.
'use strict';

const TEXTS = {
  en: {
    otherLang: 'العربية',
    score: 'Score',
    joinTitle: 'Join the class game',
    subtitle: 'The classroom quiz',
    yourName: 'Your name',
    code: 'Code',
    join: 'Join',
    needName: 'Type your name to join.',
    connecting: 'Joining a class game…',
    classGame: 'Class game',
    youreIn: "You're in!",
    host: 'Host: {host}',
    players: 'Players: {n} of {of}',
    playersOnly: 'Players: {n}',
    waitTeacher: 'Waiting for the teacher to start…',
    leave: 'Leave',
    getReady: 'Get ready',
    firstComing: 'The first question is coming…',
    progress: 'Question {n} of {of}',
    untimed: 'No time limit',
    secondsLeft: '{n} seconds left',
    oneSecondLeft: '1 second left',
    takenByYou: 'You answered first',
    takenBy: '{name} answered first',
    sent: 'Answer sent: {letter}',
    answeredOf: '{n} of {of} answered',
    bannerRight: 'Right! {points}',
    bannerWrong: 'Wrong {points}',
    bannerTimeout: "Time's up!",
    rightMark: 'right answer',
    wrongMark: 'wrong answer',
    results: 'Results',
    rank: 'Your place: {rank} of {of}',
    rankCol: 'Rank',
    player: 'Player',
    answered: 'Answered',
    right: 'Right',
    wrong: 'Wrong',
    yourAnswers: 'Your answers',
    rightAnswer: 'Right answer',
    yourAnswer: 'Your answer',
    noAnswers: 'You gave no answers.',
    gameOver: 'The game is over.',
    lost: 'The connection to the host was lost',
    retrying: 'Trying to get back into the game…',
    refusedTitle: 'You could not join',
    tryAgain: 'Try again',
    full: 'This game is full.',
    started: 'Sorry, the game has already started.',
    removed: 'The teacher removed you from the game.',
    badCode: 'Wrong code: check it with the teacher.',
    codeGuesses: 'Too many wrong codes from this device: wait a minute, then try again.',
    needCode: 'This game needs its code: type the one on the teacher\'s screen.',
    badName: 'Choose another name.',
    busy: 'Too many players from this device.',
    lostReason: 'The connection to the host was lost',
    other: 'The host did not let you in.',
  },
  ar: {
    otherLang: 'English',
    score: 'النقاط',
    joinTitle: 'انضم إلى لعبة الصف',
    subtitle: 'مسابقة الصف',
    yourName: 'اسمك',
    code: 'الرمز',
    join: 'انضمام',
    needName: 'اكتب اسمك لتنضم.',
    connecting: 'الانضمام إلى لعبة الصف…',
    classGame: 'لعبة الصف',
    youreIn: 'انضممتَ إلى اللعبة!',
    host: 'المضيف: {host}',
    players: 'اللاعبون: {n} من {of}',
    playersOnly: 'اللاعبون: {n}',
    waitTeacher: 'في انتظار أن يبدأ المعلم اللعبة…',
    leave: 'مغادرة',
    getReady: 'استعدّ',
    firstComing: 'السؤال الأول في الطريق…',
    progress: 'السؤال {n} من {of}',
    untimed: 'دون وقت محدد',
    secondsLeft: 'بقيت {n} ثوانٍ',
    oneSecondLeft: 'بقيت ثانية واحدة',
    takenByYou: 'أجبتَ أولاً',
    takenBy: 'أجاب {name} أولاً',
    sent: 'أُرسلت إجابتك: {letter}',
    answeredOf: 'أجاب {n} من {of}',
    bannerRight: 'صحيح! {points}',
    bannerWrong: 'خطأ {points}',
    bannerTimeout: 'انتهى الوقت!',
    rightMark: 'الإجابة الصحيحة',
    wrongMark: 'إجابة خاطئة',
    results: 'النتائج',
    rank: 'مركزك: {rank} من {of}',
    rankCol: 'المركز',
    player: 'اللاعب',
    answered: 'الإجابات',
    right: 'صحيحة',
    wrong: 'خاطئة',
    yourAnswers: 'إجاباتك',
    rightAnswer: 'الإجابة الصحيحة',
    yourAnswer: 'إجابتك',
    noAnswers: 'لم تُجب عن أي سؤال.',
    gameOver: 'انتهت اللعبة.',
    lost: 'انقطع الاتصال بالمضيف',
    retrying: 'جارٍ العودة إلى اللعبة…',
    refusedTitle: 'تعذّر الانضمام',
    tryAgain: 'حاول مجدداً',
    full: 'اكتمل عدد اللاعبين في هذه اللعبة',
    started: 'عذراً، بدأت اللعبة بالفعل',
    removed: 'أزالك المعلم من اللعبة',
    badCode: 'الرمز غير صحيح: تحقق منه مع المعلم.',
    codeGuesses: 'رموز خاطئة كثيرة من هذا الجهاز: انتظر دقيقة ثم حاول مجدداً.',
    needCode: 'هذه اللعبة تحتاج إلى رمزها: اكتب الرمز الظاهر على شاشة المعلم.',
    badName: 'اختر اسماً آخر.',
    busy: 'عدد اللاعبين من هذا الجهاز كبير جداً.',
    lostReason: 'انقطع الاتصال بالمضيف',
    other: 'لم يسمح لك المضيف بالانضمام.',
  },
};
const REASON_KEYS = {
  full: 'full', started: 'started', removed: 'removed', code: 'badCode', needCode: 'needCode',
  codeGuesses: 'codeGuesses', name: 'badName',
  busy: 'busy', lost: 'lostReason', other: 'other',
};
const LETTERS = { en: ['A', 'B', 'C', 'D'], ar: ['أ', 'ب', 'ج', 'د'] };
const KEYS = { a: 1, b: 2, c: 3, d: 4, '1': 1, '2': 2, '3': 3, '4': 4,
  '١': 1, '٢': 2, '٣': 3, '٤': 4, 'أ': 1, 'ب': 2, 'ج': 3, 'د': 4 };
const URGENT = 3;  // the last seconds look and sound urgent
const PING_MS = 10000, STALE_MS = 25000, WAKE_PROBE_MS = 3000, MAX_BACKOFF_MS = 10000;

const $ = (id) => document.getElementById(id);

// Storage may be refused (private modes); the page still plays, it just forgets.
const store = {
  get(k) { try { return localStorage.getItem('quillmark.' + k) || ''; } catch { return ''; } },
  set(k, v) {
    try {
      if (v) localStorage.setItem('quillmark.' + k, v);
      else localStorage.removeItem('quillmark.' + k);
    } catch { /* not kept */ }
  },
};

const params = new URLSearchParams(location.search);
const urlCode = (params.get('code') || '').trim();
let lang = pickLanguage();
let snap = { phase: 'join' };
let ws = null;
let seated = false;       // this browser wants its seat: reconnect when the link drops
let joinError = '';
let needCode = false;
let retries = 0, retryTimer = 0, probeTimer = 0;
let lastHeard = 0;
let pending = 0, pendingTurn = '';
let spokenSecond = -1;
let shownQuestion = '';

function pickLanguage() {
  const saved = store.get('lang');
  if (saved === 'en' || saved === 'ar') return saved;
  const wanted = navigator.languages && navigator.languages.length
    ? navigator.languages : [navigator.language || 'en'];
  for (const l of wanted) {
    const base = String(l).toLowerCase().split('-')[0];
    if (base === 'ar' || base === 'en') return base;
  }
  return 'en';
}

function t(key) { return TEXTS[lang][key] ?? TEXTS.en[key] ?? key; }

// A text with {placeholders}; values are isolated so a Latin name in an Arabic line (or the
// reverse) keeps its own direction.
function put(el, key, vars) {
  const parts = t(key).split(/\{(\w+)\}/);
  el.replaceChildren();
  parts.forEach((p, i) => {
    if (i % 2 === 0) { if (p) el.append(p); return; }
    const b = document.createElement('bdi');
    b.textContent = vars && vars[p] != null ? String(vars[p]) : '';
    // A sign has no direction of its own: "+10" would read "10+" in an Arabic line.
    if (p === 'points') b.dir = 'ltr';
    el.append(b);
  });
}

function points(p) {
  const n = Number(p) || 0;
  return n < 0 ? '\u2212' + Math.abs(n) : '+' + n;
}

function applyLanguage() {
  document.documentElement.lang = lang;
  document.documentElement.dir = lang === 'ar' ? 'rtl' : 'ltr';
  for (const el of document.querySelectorAll('[data-t]')) el.textContent = t(el.dataset.t);
  const other = lang === 'ar' ? 'en' : 'ar';
  const btn = $('lang');
  btn.textContent = TEXTS[lang].otherLang;
  btn.lang = other;
  shownQuestion = '';
  spokenSecond = -1;
}

// ---- the link to the host ----

function send(msg) {
  if (ws && ws.readyState === WebSocket.OPEN) { ws.send(JSON.stringify(msg)); return true; }
  return false;
}

function connect() {
  clearTimeout(retryTimer);
  clearTimeout(probeTimer);
  if (ws) { const old = ws; ws = null; old.onclose = null; old.close(); }
  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws';
  let sock;
  try { sock = new WebSocket(url); } catch { dropped(); return; }
  ws = sock;
  sock.onopen = () => {
    lastHeard = Date.now();
    send({ t: 'join', name: store.get('name'), code: currentCode(), token: store.get('token') });
  };
  sock.onmessage = (e) => {
    lastHeard = Date.now();
    let m;
    try { m = JSON.parse(e.data); } catch { return; }
    if (m && m.t === 'state') onState(m);
  };
  sock.onclose = () => { if (ws === sock) { ws = null; dropped(); } };
}

function currentCode() {
  const typed = $('code').value.trim().toUpperCase();
  return typed || urlCode.toUpperCase();
}

function dropped() {
  if (!seated) return;
  if (snap.phase === 'results') {
    // The game is over: keep the results in view, and take the seat back if the host restarts.
    $('results-note').hidden = false;
  } else if (snap.phase !== 'connecting' || store.get('token')) {
    snap = { ...snap, phase: 'lost' };
  } else {
    // The first join never reached the host.
    seated = false;
    snap = { phase: 'refused', reason: 'lost' };
  }
  render();
  if (seated) retryLater();
}

function retryLater() {
  clearTimeout(retryTimer);
  const delay = Math.min(MAX_BACKOFF_MS, 500 * 2 ** retries) * (0.75 + Math.random() * 0.5);
  retries = Math.min(retries + 1, 10);
  retryTimer = setTimeout(connect, delay);
}

// Back from sleep or a Wi-Fi change: a socket can look open while it is dead, so ask at once.
function wake() {
  if (!seated) return;
  if (!ws) { retries = 0; connect(); return; }
  if (ws.readyState !== WebSocket.OPEN) return;
  const asked = Date.now();
  send({ t: 'ping' });
  clearTimeout(probeTimer);
  probeTimer = setTimeout(() => {
    if (seated && lastHeard < asked) { retries = 0; connect(); }
  }, WAKE_PROBE_MS);
}

setInterval(() => {
  if (!seated || !ws || ws.readyState !== WebSocket.OPEN) return;
  if (Date.now() - lastHeard > STALE_MS) { retries = 0; connect(); return; }
  send({ t: 'ping' });
}, PING_MS);

function onState(m) {
  if (m.token) store.set('token', m.token);
  if (m.phase === 'refused') {
    seated = false;
    store.set('token', '');
    if (ws) { const old = ws; ws = null; old.onclose = null; old.close(); }
    if (['code', 'codeGuesses', 'needCode', 'name'].includes(m.reason)) {
      if (m.reason !== 'name') needCode = true;
      joinError = REASON_KEYS[m.reason];
      snap = { phase: 'join' };
    } else {
      snap = m;
    }
    render();
    return;
  }
  // Not joined yet, on the host's side: keep showing what this page is doing.
  if (m.phase === 'join' && seated) return;
  if (m.phase === 'lost') {
    // The host's side lost the game; the seat there tries again and tells this page.
    snap = { ...snap, phase: 'lost' };
    render();
    return;
  }
  retries = 0;
  if (m.phase !== 'join') joinError = '';
  $('results-note').hidden = true;
  snap = m;
  if (pending && (m.chosen || m.phase !== 'question' || turnOf(m) !== pendingTurn)) pending = 0;
  render();
}

function turnOf(m) { return m.question ? m.question.n + ':' + m.question.text : ''; }

function startJoin(e) {
  if (e) e.preventDefault();
  const name = $('name').value.trim();
  if (!name) {
    joinError = 'needName';
    render();
    $('name').focus();
    return;
  }
  store.set('name', name);
  joinError = '';
  seated = true;
  retries = 0;
  snap = { phase: 'connecting' };
  render();
  connect();
}

function leave() {
  send({ t: 'leave' });
  seated = false;
  store.set('token', '');
  clearTimeout(retryTimer);
  if (ws) { const old = ws; ws = null; old.onclose = null; old.close(); }
  snap = { phase: 'join' };
  render();
}

function answer(n) {
  const q = snap.question;
  if (snap.phase !== 'question' || !q || snap.chosen || pending) return;
  if (n < 1 || n > (q.answers || []).length) return;
  if (!send({ t: 'answer', n })) return;
  pending = n;
  pendingTurn = turnOf(snap);
  render();
}

// ---- drawing ----

const SCREEN_OF = {
  join: 's-join', connecting: 's-connecting', lobby: 's-lobby', ready: 's-ready',
  question: 's-play', locked: 's-play', reveal: 's-play', results: 's-results',
  lost: 's-lost', refused: 's-refused',
};

function render() {
  const phase = SCREEN_OF[snap.phase] ? snap.phase : 'connecting';
  const screen = SCREEN_OF[phase];
  for (const s of document.querySelectorAll('.screen')) s.hidden = s.id !== screen;
  const joined = !['join', 'connecting', 'refused'].includes(phase) && snap.name;
  $('me').hidden = !joined;
  if (joined) $('me').textContent = snap.name;
  $('score-box').hidden = !joined || snap.score == null;
  $('score').textContent = snap.score ?? 0;
  document.body.dataset.phase = phase;
  if (phase === 'join') drawJoin();
  else if (phase === 'lobby') drawLobby();
  else if (screen === 's-play') drawPlay(phase);
  else if (phase === 'results') drawResults();
  else if (phase === 'refused') drawRefused();
}

function drawJoin() {
  const err = $('join-error');
  err.hidden = !joinError;
  err.textContent = joinError ? t(joinError) : '';
  $('code-row').hidden = !needCode;
  if (!$('name').value) $('name').value = store.get('name');
  if (!$('code').value && urlCode) $('code').value = urlCode.toUpperCase();
}

function drawLobby() {
  $('lobby-game').textContent = snap.game || t('classGame');
  const host = $('lobby-host');
  host.hidden = !snap.host;
  if (snap.host) put(host, 'host', { host: snap.host });
  const n = snap.players ?? 0;
  if (snap.capacity) put($('lobby-players'), 'players', { n, of: snap.capacity });
  else put($('lobby-players'), 'playersOnly', { n });
}

function ensureTiles(count) {
  const box = $('tiles');
  while (box.children.length < count) {
    const i = box.children.length + 1;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'tile tile-' + i;
    b.dataset.n = String(i);
    b.innerHTML = '<span class="badge" aria-hidden="true"></span><span class="text"></span>' +
      '<span class="sender" dir="auto"></span><span class="mark"></span>';
    b.addEventListener('click', () => answer(i));
    box.append(b);
  }
  [...box.children].forEach((b, i) => { b.hidden = i >= count; });
}

function drawPlay(phase) {
  const q = snap.question || { answers: [] };
  const answers = (q.answers || []).slice(0, 4);
  const key = lang + turnOf(snap);
  if (shownQuestion !== key) {
    shownQuestion = key;
    spokenSecond = -1;
    $('question').textContent = q.text || '';
    $('time-say').textContent = '';
  }
  if (q.n && q.of) put($('progress'), 'progress', { n: q.n, of: q.of });
  else $('progress').textContent = '';

  // The countdown follows the host's ticks; none runs here.
  const timed = q.time > 0 && snap.left != null;
  const counting = timed && phase !== 'reveal';
  const left = Math.max(0, Number(snap.left) || 0);
  // Urgent only while this seat may still answer.
  const urgent = counting && phase === 'question' && left >= 1 && left <= URGENT;
  const count = $('count');
  count.textContent = counting ? String(left) : (q.time > 0 ? '' : t('untimed'));
  count.classList.toggle('urgent', urgent);
  count.classList.toggle('untimed', !(q.time > 0));
  $('timebar').hidden = !counting;
  $('timefill').style.width = counting ? Math.min(100, (100 * left) / q.time) + '%' : '0';
  $('timebar').classList.toggle('urgent', urgent);
  if (urgent && spokenSecond !== left) {
    spokenSecond = left;
    $('time-say').textContent = left === 1 ? t('oneSecondLeft') : put1('secondsLeft', left);
  }

  ensureTiles(answers.length);
  const open = phase === 'question' && !snap.chosen && !pending;
  const taken = snap.mode === 'first' ? snap.takenAt || 0 : 0;
  const marked = snap.chosen || taken || pending;
  const reveal = phase === 'reveal';
  [...$('tiles').children].forEach((b, idx) => {
    const n = idx + 1;
    if (n > answers.length) return;
    b.querySelector('.badge').textContent = LETTERS[lang][idx];
    b.querySelector('.text').textContent = answers[idx];
    const isRight = reveal && snap.right === n;
    const isWrong = reveal && !isRight && (snap.chosen === n || taken === n);
    b.classList.toggle('chosen', !reveal && marked === n);
    b.classList.toggle('right', isRight);
    b.classList.toggle('wrong', isWrong);
    b.classList.toggle('dim', !open && !reveal && marked !== n);
    b.disabled = !open;
    const mark = b.querySelector('.mark');
    mark.textContent = isRight ? '\u2713' : isWrong ? '\u2717' : '';
    if (isRight || isWrong) mark.setAttribute('aria-label', t(isRight ? 'rightMark' : 'wrongMark'));
    else mark.removeAttribute('aria-label');
    const sender = b.querySelector('.sender');
    const by = taken === n && snap.takenBy ? snap.takenBy : '';
    sender.textContent = by;
    sender.hidden = !by;
    b.setAttribute('aria-label', LETTERS[lang][idx] + ': ' + answers[idx] +
      (by ? ' (' + by + ')' : '') + (isRight || isWrong ? ', ' + t(isRight ? 'rightMark' : 'wrongMark') : ''));
  });
  $('tiles').setAttribute('aria-label', q.text || '');

  const banner = $('banner');
  const kind = reveal ? snap.banner : '';
  banner.hidden = !kind;
  banner.className = 'banner ' + (kind || '');
  if (kind === 'right') put(banner, 'bannerRight', { points: points(snap.points) });
  else if (kind === 'wrong') put(banner, 'bannerWrong', { points: points(snap.points) });
  else if (kind === 'timeout') banner.textContent = t('bannerTimeout');

  const status = $('status');
  const lines = [];
  if (snap.mode === 'first' && snap.takenBy) {
    lines.push(snap.takenBy === snap.name ? [t('takenByYou')] : ['takenBy', { name: snap.takenBy }]);
  }
  if (snap.mode === 'everyone') {
    const mine = snap.chosen || pending;
    if (mine && !reveal) lines.push(['sent', { letter: LETTERS[lang][mine - 1] }]);
    if (snap.of && phase !== 'reveal') lines.push(['answeredOf', { n: snap.answered ?? 0, of: snap.of }]);
  }
  status.replaceChildren();
  for (const [k, vars] of lines) {
    const line = document.createElement('span');
    if (vars) put(line, k, vars); else line.textContent = k;
    status.append(line);
  }
}

function put1(key, n) { return t(key).replace('{n}', String(n)); }

function drawResults() {
  const rows = Array.isArray(snap.results) ? snap.results : [];
  const rank = $('rank');
  rank.hidden = !snap.rank;
  if (snap.rank) put(rank, 'rank', { rank: snap.rank, of: rows.length || snap.rank });
  const body = $('table').tBodies[0];
  body.replaceChildren();
  rows.forEach((r) => {
    const tr = document.createElement('tr');
    if (r.rank === snap.rank && r.name === snap.name) tr.className = 'me-row';
    for (const v of [r.rank, r.name, r.answers, r.right, r.wrong, r.score]) {
      const td = document.createElement('td');
      const b = document.createElement('bdi');
      b.textContent = v ?? '';
      td.append(b);
      tr.append(td);
    }
    tr.cells[1].className = 'name';
    body.append(tr);
  });
  const mine = Array.isArray(snap.mine) ? snap.mine : [];
  const list = $('mine');
  list.replaceChildren();
  $('no-answers').hidden = mine.length > 0;
  for (const a of mine) {
    const li = document.createElement('li');
    const good = Number(a.score) > 0;
    li.className = good ? 'good' : 'bad';
    const q = document.createElement('p');
    q.className = 'q';
    q.textContent = a.question || '';
    const lineMine = document.createElement('p');
    lineMine.append(t('yourAnswer') + ': ');
    const bm = document.createElement('bdi');
    bm.textContent = a.mine || '';
    lineMine.append(bm, ' ');
    const markEl = document.createElement('span');
    markEl.className = 'mark';
    markEl.textContent = good ? '\u2713' : '\u2717';
    markEl.setAttribute('aria-label', t(good ? 'rightMark' : 'wrongMark'));
    const pts = document.createElement('bdi');
    pts.dir = 'ltr';
    pts.className = 'pts';
    pts.textContent = points(a.score);
    lineMine.append(markEl, ' ', pts);
    li.append(q, lineMine);
    if (!good) {
      const lineRight = document.createElement('p');
      lineRight.append(t('rightAnswer') + ': ');
      const br = document.createElement('bdi');
      br.textContent = a.right || '';
      lineRight.append(br);
      li.append(lineRight);
    }
    list.append(li);
  }
  $('results-note').textContent = t('gameOver');
}

function drawRefused() {
  const key = REASON_KEYS[snap.reason];
  // A reason this page does not know is shown in the host's own words.
  $('refused-text').textContent = key && key !== 'other' ? t(key)
    : (snap.text || t('other'));
  // A removed student was in the game, and may not come back.
  $('again').hidden = snap.reason === 'removed';
  $('refused-title').hidden = snap.reason === 'removed';
}

// ---- wiring ----

$('join-form').addEventListener('submit', startJoin);
$('again').addEventListener('click', () => {
  snap = { phase: 'join' };
  render();
  $('name').focus();
});
for (const b of document.querySelectorAll('.leave')) b.addEventListener('click', leave);
$('lang').addEventListener('click', () => {
  lang = lang === 'ar' ? 'en' : 'ar';
  store.set('lang', lang);
  applyLanguage();
  render();
});
document.addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.target && e.target.tagName === 'INPUT') return;
  const n = KEYS[e.key.toLowerCase()];
  if (n && SCREEN_OF[snap.phase] === 's-play') { answer(n); e.preventDefault(); }
});
document.addEventListener('visibilitychange', () => { if (!document.hidden) wake(); });
window.addEventListener('online', wake);
window.addEventListener('pageshow', (e) => { if (e.persisted) wake(); });

applyLanguage();
// A reloaded page, or one back after a sleep that ended the page, takes its seat back.
if (store.get('token') && store.get('name')) {
  seated = true;
  snap = { phase: 'connecting' };
  connect();
}
render();
