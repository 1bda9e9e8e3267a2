// A live show: lumora --share in a tmux pane of its own, its audience page
// in Debian's Chromium and crowds of node WebSocket clients (npm's ws). What
// the audience sees is compared byte for byte with the headless console
// running the same keys (webref); everything talks to 127.0.0.1 only.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { skip, scratchdir, launch } from './chromium.mjs';
import { sleep, freeport, until } from './loopback.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const { LUMORA, VESPIN, WEBREF, SAMPLES } = process.env;
if (!fs.existsSync(path.join(here, 'node_modules', 'ws'))) skip(`no ws in ${here}/node_modules (npm ci there)`);
if (spawnSync('tmux', ['-V']).status !== 0) skip('no tmux');
const WebSocket = createRequire(path.join(here, 'package.json'))('ws');

const scratch = scratchdir('driftshare-');
const TOKEN = 'T0ken-for-the-tests';
const KEYS = { F5: '3f00', F6: '4000', F7: '4100', PageDown: '5100', PageUp: '4900' };

// ---- the viewer in tmux ------------------------------------------------------

let shows = 0;
// lumora --share on a free port, its pane 80x25; ends with the suite.
// token: the --token words (none: the token comes from elsewhere).
async function startshow(extra = [], cwd = SAMPLES, env = '', { token = ['--token', TOKEN], binary = LUMORA } = {}) {
  const port = await freeport();
  const dir = fs.mkdtempSync(path.join(scratch, `show${shows++}-`));
  const sock = path.join(dir, 'tmux.sock');
  const args = ['--share', `127.0.0.1:${port}`, ...token, ...extra, '*.DEB'];
  fs.writeFileSync(path.join(dir, 'run.sh'),
    `cd '${cwd}'\nexport TERM=xterm-256color\nunset TMUX COLORTERM NO_COLOR LUMORA_NOMOUSE LUMORA_TOKEN\n` +
    env +
    `echo $$ > '${dir}/pid'\nexec '${binary}' ${args.map((a) => `'${a}'`).join(' ')}\n`);
  const tmux = (...a) => execFileSync('tmux', ['-S', sock, '-f', '/dev/null', ...a]).toString();
  tmux('new-session', '-d', '-x', '80', '-y', '25', `sh '${dir}/run.sh'`);
  const show = {
    port, dir, tmux,
    base: `http://127.0.0.1:${port}`,
    ws: `ws://127.0.0.1:${port}`,
    keys: (...k) => tmux('send-keys', '-t', '0', ...k),
    pid: () => Number(fs.readFileSync(path.join(dir, 'pid'), 'utf8')),
    running: () => { try { process.kill(show.pid(), 0); return true; } catch { return false; } },
    stop: () => { try { tmux('kill-server'); } catch { /* gone already */ } },
  };
  after(show.stop);
  await until(async () => {
    try { return (await fetch(show.base + '/')).ok; } catch { return false; }
  }, 20000, 'the server to answer');
  // the viewer is in its show once the pane is on the alternate screen
  await until(() => tmux('display', '-p', '-t', '0', '#{alternate_on}').trim() === '1', 20000, 'the show');
  return show;
}

// The headless console's screens for the keys: the last is where they end.
function reference(keys, dir = SAMPLES) {
  const codes = keys.map((k) => KEYS[k]).join(',');
  const out = execFileSync(`${WEBREF}-lumora`, ['--keys', codes, path.join(dir, '*.DEB')], { maxBuffer: 1 << 26 });
  return out.toString().trim().split('\n').map((l) => JSON.parse(l)).filter((r) => r.wait).at(-1).screen;
}

// ---- the stream, decoded as the README describes it ---------------------------

function decoder() {
  const s = { cells: null, seq: -1, name: '', top: 0, messages: 0, skipped: 0 };
  s.apply = (m) => {
    s.messages++;
    const seq = m.readUInt32LE(2), n = m[9], body = 10 + n;
    if (m[1] !== 1) return false;
    if (m[0] === 0x46) {
      assert.equal(m.length, body + 4000, 'a full frame is the header, the name and 4000 bytes');
      s.cells = Buffer.from(m.subarray(body));
    } else if (m[0] === 0x44) {
      if (!s.cells || seq !== s.seq + 1) { s.skipped++; return false; }
      for (let at = body; at < m.length;) {
        const off = m.readUInt16LE(at), len = m.readUInt16LE(at + 2);
        m.copy(s.cells, off, at + 4, at + 4 + len);
        at += 4 + len;
      }
    } else {
      return false;
    }
    s.seq = seq;
    s.name = m.toString('latin1', 10, body);
    s.top = m.readUInt16LE(7);
    return true;
  };
  s.hex = () => (s.cells ? s.cells.toString('hex') : '');
  return s;
}

// A ws client of /live keeping its screen; opts.origin, opts.from (the
// loopback address it comes from: each holds a few connections at most).
function viewer(show, { origin, path: p = '/live', from } = {}) {
  const ws = new WebSocket(show.ws + p, { ...(origin ? { origin } : {}), ...(from ? { localAddress: from } : {}) });
  ws.screen = decoder();
  ws.closed = null;
  ws.opened = new Promise((resolve, reject) => {
    ws.on('open', resolve);
    ws.on('unexpected-response', (req, res) => reject(new Error(`HTTP ${res.statusCode}`)));
    ws.on('error', reject);
  });
  ws.on('message', (d, binary) => { if (binary) ws.screen.apply(d); });
  ws.on('close', (code) => { ws.closed = code; });
  return ws;
}

// A status code the upgrade was refused with.
async function refused(show, p, headers, from) {
  const ws = new WebSocket(show.ws + p, { headers, ...(from ? { localAddress: from } : {}) });
  return new Promise((resolve) => {
    ws.on('unexpected-response', (req, res) => { resolve(res.statusCode); ws.terminate(); });
    ws.on('open', () => { resolve('opened'); ws.close(); });
    ws.on('error', () => resolve('error'));
  });
}

async function audience(show) {
  const b = await launch(scratch);
  const page = await b.newPage();
  await page.setViewport({ width: 800, height: 600 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(show.base + '/');
  await page.evaluate(() => window.driftpager.ready);
  return page;
}

const screenhex = (page) => page.evaluate(() =>
  Array.from(window.driftpager.screen(), (b) => b.toString(16).padStart(2, '0')).join(''));

async function expectscreen(page, want, what, ms = 15000) {
  let got = '';
  try {
    await until(async () => (got = await screenhex(page)) === want, ms, what);
  } catch {
    let diff = 0;
    for (let i = 0; i < 4000; i++) if (got.substr(2 * i, 2) !== want.substr(2 * i, 2)) diff++;
    assert.fail(`${what}: ${diff} bytes differ from the headless console's`);
  }
}

// ---- cases -------------------------------------------------------------------

test('share-follow', async () => {
  const show = await startshow();
  const page = await audience(show);
  await expectscreen(page, reference([]), 'the first screen');
  // every frame the page takes while F6's transition plays
  await page.evaluate(() => {
    window.seen = new Set();
    const grab = () => {
      window.seen.add(Array.from(window.driftpager.screen()).join(','));
      window.grabber = requestAnimationFrame(grab);
    };
    grab();
  });
  show.keys('F6');
  await expectscreen(page, reference(['F6']), 'after F6');
  const frames = await page.evaluate(() => { cancelAnimationFrame(window.grabber); return window.seen.size; });
  // the first screen, the last and what the effect drew between
  assert.ok(frames > 3, `the page showed the transition (${frames} screens)`);
  const state = await page.evaluate(() => window.driftpager.state());
  assert.equal(state.name, '2KEYS');
  assert.deepEqual(page.errors, []);
});

test('share-late-joiner', async () => {
  const show = await startshow();
  show.keys('F6');
  const want = reference(['F6']);
  const first = viewer(show);
  await first.opened;
  await until(() => first.screen.hex() === want, 15000, 'a client on the second pair');
  // the late joiner's very first message is the screen as it stands
  const late = viewer(show);
  const firstmsg = new Promise((r) => late.once('message', (d) => r(Buffer.from(d))));
  await late.opened;
  const m = await firstmsg;
  assert.equal(String.fromCharCode(m[0]), 'F', 'a late joiner starts with a full frame');
  assert.equal(late.screen.hex(), want);
  const page = await audience(show);
  await expectscreen(page, want, 'a page opened after F6', 5000);
  first.close();
  late.close();
});

test('share-remote', async () => {
  const show = await startshow();
  const b = await launch(scratch);
  const remote = await b.newPage();
  await remote.goto(`${show.base}/remote#${TOKEN}`);
  const watch = viewer(show);
  await watch.opened;
  await until(() => watch.screen.hex() === reference([]), 15000, 'the first screen');
  await until(() => remote.evaluate(() => document.getElementById('status').textContent === ''), 10000, 'the remote');
  for (const [button, keys] of [['next', ['F6']], ['pgdn', ['F6', 'PageDown']], ['pgup', ['F6', 'PageDown', 'PageUp']],
    ['next', ['F6', 'PageDown', 'PageUp', 'F6']], ['prev', ['F6', 'PageDown', 'PageUp', 'F6', 'F5']]]) {
    await remote.click('#' + button);
    await until(() => watch.screen.hex() === reference(keys), 15000, `the show after the remote's ${keys.join(', ')}`);
  }
  // blank: the screen goes dark until a key
  await remote.click('#blank');
  await until(() => watch.screen.cells && watch.screen.cells.every((v, i) => i % 2 === 1 || v === 0x20 || v === 0), 10000,
    'a blank screen');
  watch.close();
});

test('share-refused', async () => {
  const show = await startshow();
  const watch = viewer(show);
  await watch.opened;
  const first = reference([]);
  await until(() => watch.screen.hex() === first, 15000, 'the first screen');

  // another site's page, and a port that is not this server's
  for (const origin of ['http://evil.example', `http://127.0.0.1:${show.port + 1}`, 'null'])
    for (const p of ['/live/remote', '/live'])
      assert.equal(await refused(show, p, { Origin: origin }), 403, `${origin} on ${p}`);
  // the page's own origin is let in
  assert.equal(await refused(show, '/live', { Origin: show.base }), 'opened');
  assert.equal(await refused(show, '/nothing', {}), 404);

  // a wrong token: closed, and its key never taken
  for (const token of ['wrong', TOKEN + 'x', TOKEN.slice(0, -1), '']) {
    const r = viewer(show, { path: '/live/remote' });
    await r.opened;
    r.send(token);
    r.send('next');
    await until(() => r.closed !== null, 15000, 'the wrong token closed');
    assert.equal(r.closed, 1008);
  }
  // the remote page with a wrong token says so
  const b = await launch(scratch);
  const page = await b.newPage();
  await page.goto(`${show.base}/remote#wrong`);
  await until(() => page.evaluate(() => /token/.test(document.getElementById('status').textContent)), 15000,
    'the page told of its token');
  await page.click('#next');

  // the audience's messages: keys, the token, bytes; too long a one closes
  const a = viewer(show);
  await a.opened;
  for (const m of ['next', TOKEN, 'F6', Buffer.from([0x40, 0, 0x1b]), 'pgdn']) a.send(m);
  a.send(Buffer.alloc(70000, 0x41));
  await until(() => a.closed !== null, 10000, 'the long message closed the connection');
  assert.equal(a.closed, 1009);

  await sleep(1500);
  assert.equal(watch.screen.hex(), first, 'nothing moved the show');
  assert.equal(watch.screen.name, '1WELCOME');
  watch.close();
});

test('share-port-in-use', async () => {
  const port = await freeport();
  const taken = net.createServer();
  await new Promise((r) => taken.listen(port, '127.0.0.1', r));
  const r = spawnSync(LUMORA, ['--share', `127.0.0.1:${port}`, path.join(SAMPLES, '*.DEB')],
    { encoding: 'latin1', timeout: 20000 });
  taken.close();
  assert.equal(r.status, 3);
  assert.equal(r.stderr, `lumora: cannot listen on 127.0.0.1:${port}: Address already in use\n`);
  // nothing reached the terminal: no URLs, no sequences
  assert.equal(r.stdout, '');
  // the same on the IPv6 loopback, named in brackets
  const taken6 = net.createServer();
  await new Promise((r) => taken6.listen({ port, host: '::1', ipv6Only: true }, r));
  const bad = spawnSync(LUMORA, ['--share', `[::1]:${port}`, path.join(SAMPLES, '*.DEB')],
    { encoding: 'latin1', timeout: 20000 });
  taken6.close();
  assert.equal(bad.status, 3);
  assert.equal(bad.stderr, `lumora: cannot listen on [::1]:${port}: Address already in use\n`);
  assert.equal(bad.stdout, '');
});

test('share-malformed', async () => {
  const show = await startshow();
  const raw = (bytes) => new Promise((resolve) => {
    const s = net.connect(show.port, '127.0.0.1', () => s.end(bytes));
    let got = '';
    s.on('data', (d) => { got += d.toString('latin1'); });
    s.on('close', () => resolve(got));
    s.on('error', () => resolve(got));
    s.setTimeout(15000, () => s.destroy());
  });
  let seed = 21;
  const random = (n) => Buffer.from(Array.from({ length: n }, () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) & 0xff));
  assert.match(await raw('GARBAGE / HTTP/9.9\r\n\r\n'), /^HTTP\/1\.1 400/);
  assert.match(await raw('GET / HTTP/1.1\r\nHost: x\r\n' + 'X: ' + 'a'.repeat(20000) + '\r\n\r\n'), /^HTTP\/1\.1 400|^$/);
  assert.match(await raw('POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello'), /^HTTP\/1\.1 405/);
  await raw(random(5000));
  // random bytes after a good upgrade on /live
  for (let i = 0; i < 5; i++) {
    await raw(`GET /live HTTP/1.1\r\nHost: 127.0.0.1:${show.port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n' + random(3000).toString('latin1'));
  }
  // a half-sent request left hanging, and one cut off
  const hang = net.connect(show.port, '127.0.0.1', () => hang.write('GET / HT'));
  await raw('GET /live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n');
  assert.ok(show.running(), 'the viewer still runs');
  const page = await audience(show);
  show.keys('F6');
  await expectscreen(page, reference(['F6']), 'the show after F6');
  hang.destroy();
});

test('share-thousand', async () => {
  const show = await startshow();
  const clients = [];
  // from 20 addresses, as a room behind a few routers
  for (let i = 0; i < 1000; i++) {
    clients.push(viewer(show, { from: `127.0.7.${1 + (i % 20)}` }));
    if (i % 100 === 99) await Promise.all(clients.slice(-100).map((c) => c.opened));
  }
  const first = reference([]);
  await until(() => clients.every((c) => c.screen.hex() === first), 30000, 'a thousand on the first screen');
  // the 1001st is turned away
  const extra = await refused(show, '/live', {}, '127.0.7.99');
  assert.equal(extra, 503);
  show.keys('F6');
  const want = reference(['F6']);
  await until(() => clients.every((c) => c.screen.hex() === want), 30000, 'a thousand on the final frame');
  const moved = clients.filter((c) => c.screen.messages > 2).length;
  assert.equal(moved, 1000, 'every client took the transition');
  // one behind is sent the latest whole, never changes it cannot apply
  assert.equal(clients.reduce((n, c) => n + c.screen.skipped, 0), 0, 'deltas that did not follow');
  for (const c of clients) c.terminate();
});

// Resident memory of the viewer, in kB.
function rss(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}
function sockets(pid) {
  return fs.readdirSync(`/proc/${pid}/fd`).filter((f) => {
    try { return fs.readlinkSync(`/proc/${pid}/fd/${f}`).startsWith('socket:'); } catch { return false; }
  }).length;
}

test('share-stalled', async () => {
  // the viewer's own memory is measured: no sanitizer quarantine in it
  const show = await startshow([], SAMPLES, 'export ASAN_OPTIONS=quarantine_size_mb=0\n');
  const pid = show.pid();
  const readers = [];
  for (let i = 0; i < 20; i++) readers.push(viewer(show));
  await Promise.all(readers.map((c) => c.opened));
  const stalled = [];
  for (let i = 0; i < 200; i++) stalled.push(viewer(show, { from: `127.0.8.${1 + (i % 10)}` }));
  await Promise.all(stalled.map((c) => c.opened));
  // they stop reading: neither frames nor pings are taken
  for (const c of stalled) c._socket.pause();
  const before = rss(pid), connected = sockets(pid);
  // frames keep coming: a transition after another
  const keys = [];
  const end = Date.now() + 14000;
  let top = before;
  while (Date.now() < end) {
    show.keys(keys.length % 2 ? 'F5' : 'F6');
    keys.push(keys.length % 2 ? 'F5' : 'F6');
    await sleep(1500);
    top = Math.max(top, rss(pid));
  }
  await until(() => sockets(pid) <= connected - 200, 10000, 'the stalled clients dropped');
  const want = reference(keys);
  await until(() => readers.every((c) => c.screen.hex() === want), 15000, 'the readers on the last screen');
  assert.ok(readers.every((c) => c.closed === null), 'the readers stay connected');
  const grew = top - before;
  console.log(`viewer's memory: ${before} kB, at most ${top} kB with 200 stalled clients (${grew} kB more)`);
  // a frame a client at most is held for it: far below 64 kB each
  assert.ok(grew < 200 * 64, `grew by ${grew} kB`);
  for (const c of [...readers, ...stalled]) c.terminate();
});

test('share-presenter', async () => {
  // the samples with notes beside the first pair, as drift slides writes them
  const dir = fs.mkdtempSync(path.join(scratch, 'pairs-'));
  for (const f of fs.readdirSync(SAMPLES)) if (/\.DE[BT]$/.test(f)) fs.copyFileSync(path.join(SAMPLES, f), path.join(dir, f));
  // the guide's picture shows the demo's own notes; the test's have
  // letters past ASCII
  const notes = process.env.SHARE_SCREENSHOT ? fs.readFileSync(path.join(SAMPLES, '1WELCOME.NOTES'), 'utf8')
    : 'Welcome the room \u2014 and the call.\nSay what the keys do; \u00fcn\u00efcode \u2713\n';
  fs.writeFileSync(path.join(dir, '1WELCOME.NOTES'), notes);
  const show = await startshow([], dir);
  const b = await launch(scratch);
  const page = await b.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(`${show.base}/presenter#${TOKEN}`);
  await page.evaluate(() => window.driftpager.ready);
  const nexthex = () => page.evaluate(() => {
    const n = window.driftpager.next();
    return n ? Array.from(n, (x) => x.toString(16).padStart(2, '0')).join('') : '';
  });
  await expectscreen(page, reference([], dir), 'the current screen');
  await until(async () => (await page.evaluate(() => window.driftpager.notes())) === notes, 15000, 'the notes');
  // the next pair's first screen, as the viewer draws it after F6
  await until(async () => (await nexthex()) === reference(['F6'], dir), 15000, 'the next pair');
  const clocks = await page.evaluate(() => [document.getElementById('time').textContent,
    document.getElementById('elapsed').textContent]);
  assert.match(clocks[0], /^\d\d:\d\d:\d\d$/);
  assert.match(clocks[1], /^\d+:\d\d:\d\d$/);
  if (process.env.SHARE_SCREENSHOT) await page.screenshot({ path: process.env.SHARE_SCREENSHOT });

  show.keys('F6');
  await expectscreen(page, reference(['F6'], dir), 'the current screen after F6');
  await until(async () => (await nexthex()) === reference(['F6', 'F6'], dir), 15000, 'the pair after that');
  assert.equal(await page.evaluate(() => window.driftpager.notes()), '', 'a pair without notes shows none');
  assert.deepEqual(page.errors, []);

  // a wrong token: told so, and shown nothing
  const wrong = await b.newPage();
  await wrong.goto(`${show.base}/presenter#nottheone`);
  await until(() => wrong.evaluate(() => /token/.test(document.getElementById('status').textContent)), 15000,
    'the page told of its token');
  assert.equal(await wrong.evaluate(() => window.driftpager.next()), null);
  assert.equal(await wrong.evaluate(() => window.driftpager.state().seq), 0);
});

test('share-reconnect', async () => {
  const show = await startshow();
  const b = await launch(scratch);
  const page = await b.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  // the page's sockets, kept where the test can drop them
  await page.evaluateOnNewDocument(() => {
    const Real = window.WebSocket;
    window.sockets = [];
    window.WebSocket = function (...a) {
      const ws = new Real(...a);
      window.sockets.push(ws);
      return ws;
    };
    window.WebSocket.prototype = Real.prototype;
  });
  await page.goto(show.base + '/?aspect=vga');
  await page.evaluate(() => window.driftpager.ready);
  await expectscreen(page, reference([]), 'the first screen');
  // 4:3: rows stretched to 540 of 720
  const shape = await page.evaluate(() => {
    const c = document.getElementById('driftscreen');
    return parseFloat(c.style.height) / parseFloat(c.style.width);
  });
  assert.equal(shape, 540 / 720);
  await page.evaluate(() => window.sockets.at(-1).close());
  await until(() => page.evaluate(() => /reconnecting/.test(document.getElementById('status').textContent)), 5000,
    'the page said it is reconnecting');
  await until(() => page.evaluate(() => window.sockets.length === 2 && window.sockets[1].readyState === 1 &&
    document.getElementById('status').textContent === ''), 10000, 'the page back');
  show.keys('F6');
  await expectscreen(page, reference(['F6']), 'after F6, reconnected');
  assert.deepEqual(page.errors, []);
});

test('share-relay', async () => {
  // one connection's messages carried on unchanged, as a pub/sub relay
  // would: a subscriber that joins them mid-way is whole at the next full
  // frame, which the stream carries every few seconds even when still
  const show = await startshow();
  const source = viewer(show);
  const carried = [];
  source.on('message', (d, binary) => { if (binary) carried.push(Buffer.from(d)); });
  await source.opened;
  await until(() => source.screen.hex() === reference([]), 15000, 'the first screen');
  show.keys('F6');
  await until(() => source.screen.hex() === reference(['F6']), 15000, 'the second pair');
  const joined = carried.length;
  show.keys('PageDown');
  await until(() => source.screen.hex() === reference(['F6', 'PageDown']), 15000, 'a page down');
  // still for a while: the keyframes alone go on
  await sleep(3500);
  const late = decoder();
  for (const m of carried.slice(joined)) late.apply(m);
  assert.ok(carried.slice(joined).some((m) => m[0] === 0x46), 'full frames in the stream');
  assert.equal(late.hex(), reference(['F6', 'PageDown']));
  assert.equal(late.name, '2KEYS');
  source.close();
});

test('share-glyphs', async () => {
  // the pages draw the font themselves: the same pixels drift web's page
  // carries, which FreeType drew from the same file
  const { DRIFT, DRIFT_PLAYER } = process.env;
  if (!DRIFT_PLAYER || !fs.existsSync(path.join(DRIFT_PLAYER, 'player-lumora.js'))) {
    console.log(`SKIP: no web player in ${DRIFT_PLAYER} (emscripten builds it)`);
    return;
  }
  const out = path.join(scratch, 'glyphs.html');
  execFileSync(DRIFT, ['web', path.join(SAMPLES, '*.DEB'), '-o', out]);
  const html = fs.readFileSync(out, 'utf8');
  const json = html.slice(html.indexOf('<script type="application/json" id="driftshow">'));
  const show = JSON.parse(json.slice(json.indexOf('>') + 1, json.indexOf('</script>')));
  const want = Buffer.from(show.glyphs, 'base64').toString('hex');
  const s = await startshow();
  const page = await audience(s);
  const got = await page.evaluate(() => driftshare.glyphs().then((g) =>
    Array.from(g, (b) => b.toString(16).padStart(2, '0')).join('')));
  const differ = [];
  for (let ch = 0; ch < 256; ch++) if (got.substr(32 * ch, 32) !== want.substr(32 * ch, 32)) differ.push(ch.toString(16));
  assert.deepEqual(differ, [], 'glyphs unlike drift web\'s');
});

// ---- under careless and hostile use ---------------------------------------------

// The samples' pairs named (all when none) in a folder of their own, with
// files beside them (name: contents).
function pairsdir(extra = {}, names = null) {
  const dir = fs.mkdtempSync(path.join(scratch, 'pairs-'));
  for (const f of fs.readdirSync(SAMPLES))
    if (/\.DE[BT]$/.test(f) && (!names || names.includes(f.slice(0, -4)))) fs.copyFileSync(path.join(SAMPLES, f), path.join(dir, f));
  for (const [name, data] of Object.entries(extra)) fs.writeFileSync(path.join(dir, name), data);
  return dir;
}

async function presenter(show, token = TOKEN) {
  const b = await launch(scratch);
  const page = await b.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(`${show.base}/presenter#${token}`);
  await page.evaluate(() => window.driftpager.ready);
  return page;
}

const statustext = (page) => page.evaluate(() => document.getElementById('status').textContent);

test('share-notes-not-utf8', async () => {
  // Latin-1 notes, and notes cut at 64 KB inside a character
  const dir = pairsdir({ '1WELCOME.NOTES': Buffer.from('caf\xe9 au lait\n', 'latin1'),
    '2KEYS.NOTES': Buffer.from('\u2713'.repeat(25000), 'utf8') });
  const show = await startshow([], dir);
  const page = await presenter(show);
  const notes = () => page.evaluate(() => window.driftpager.notes());
  await until(async () => (await notes()) === 'caf\ufffd au lait\n', 15000, 'the Latin-1 notes, the bad byte replaced');
  assert.equal(await statustext(page), '', 'the page is connected');
  show.keys('F6');
  await until(async () => (await notes()) === '\u2713'.repeat(21845), 15000, 'the long notes, cut before the broken character');
  assert.equal(await statustext(page), '');
  assert.deepEqual(page.errors, []);
});

test('share-since-start', async () => {
  // a presenter's page that joins late counts from the show's start
  const show = await startshow();
  await sleep(3500);
  const page = await presenter(show);
  const seconds = async () => {
    const t = await page.evaluate(() => document.getElementById('elapsed').textContent);
    const [h, m, s] = t.split(':').map(Number);
    return h * 3600 + m * 60 + s;
  };
  await until(async () => (await seconds()) >= 3, 15000, 'the time since the start, not since the page came');
  // and going on from there after a reconnection
  const before = await seconds();
  await page.reload();
  await page.evaluate(() => window.driftpager.ready);
  await until(async () => (await seconds()) >= before, 15000, 'no jump back after a reload');
});

test('share-ended', async () => {
  const show = await startshow();
  const page = await audience(show);
  const pres = await presenter(show);
  await until(async () => (await statustext(pres)) === '', 15000, 'the presenter connected');
  show.keys('Escape');
  for (const [p, what] of [[page, 'audience'], [pres, 'presenter']])
    await until(async () => (await statustext(p)) === 'The show has ended.', 15000, `the ${what} page told the show ended`);
  await sleep(1500);
  assert.equal(await statustext(page), 'The show has ended.', 'the page does not try again');
});

test('share-vespin-last', async () => {
  // vespin ends after its last pair: the next panel says so
  const dir = pairsdir({}, ['1WELCOME', '2KEYS']);
  const show = await startshow([], dir, '', { binary: VESPIN });
  const page = await presenter(show);
  const last = () => page.evaluate(() => window.driftpager.last());
  await until(() => page.evaluate(() => window.driftpager.next() !== null), 15000, 'the next pair');
  assert.equal(await last(), false);
  show.keys('F6');
  await until(last, 15000, 'the end said at the last pair');
  const words = await page.evaluate(() => {
    const e = document.getElementById('theend');
    return e.getBoundingClientRect().width > 0 ? e.textContent : '';
  });
  assert.match(words, /end/);
});

// The remote let in with token, and one without it refused.
async function tokenworks(show, token) {
  const r = viewer(show, { path: '/live/remote' });
  const answer = new Promise((resolve) => r.once('message', (d) => resolve(d.toString())));
  await r.opened;
  r.send(token);
  assert.equal(await answer, '{"ok":true}');
  r.close();
  const w = viewer(show, { path: '/live/remote' });
  await w.opened;
  w.send(TOKEN);
  await until(() => w.closed !== null, 15000, 'another token refused');
  assert.equal(w.closed, 1008);
}

test('share-token-sources', async () => {
  // from the environment
  const fromenv = 'from-the-environment-0123';
  const a = await startshow([], SAMPLES, `export LUMORA_TOKEN='${fromenv}'\n`, { token: [] });
  await tokenworks(a, fromenv);
  a.stop();
  // from a file, its line end left out
  const fromfile = 'from-a-file-of-its-own-4567';
  const file = path.join(scratch, 'token');
  fs.writeFileSync(file, fromfile + '\n', { mode: 0o600 });
  const b = await startshow([], SAMPLES, '', { token: ['--token-file', file] });
  await tokenworks(b, fromfile);
  b.stop();
  // on the command line it is hidden, by the same stars whatever its length
  const shown = [];
  for (const t of ['sixteen-letters!'.replace('!', 's'), 'x'.repeat(40) + '-and-more-than-forty-of-them']) {
    const s = await startshow([], SAMPLES, '', { token: ['--token', t] });
    const cmdline = fs.readFileSync(`/proc/${s.pid()}/cmdline`, 'latin1');
    assert.ok(!cmdline.includes(t), `the token in ${JSON.stringify(cmdline)}`);
    shown.push(cmdline.replace(`:${s.port} `, ':PORT '));
    s.stop();
  }
  assert.equal(shown[0], shown[1], 'the command lines tell the tokens apart');
  assert.equal(shown[0], `${LUMORA} --share 127.0.0.1:PORT --token ******** *.DEB\0`);
});

test('share-no-terminal', async () => {
  // no terminal: said before the addresses and the token are printed
  const port = await freeport();
  const r = spawnSync('setsid', ['-w', LUMORA, '--share', `127.0.0.1:${port}`, '--token', TOKEN, path.join(SAMPLES, '*.DEB')],
    { encoding: 'latin1', timeout: 20000, stdio: ['pipe', 'pipe', 'pipe'] });
  assert.equal(r.status, 3);
  assert.equal(r.stdout, '');
  assert.match(r.stderr, /^lumora: this program needs a terminal/);
  assert.ok(!r.stderr.includes(TOKEN));
});

test('share-under-attack', async () => {
  // half-sent requests, sockets that never give the token and a flood,
  // each from addresses of its own: the audience page and the remote
  // still get in
  const show = await startshow();
  const held = [];
  for (let i = 0; i < 256; i++) {
    const s = net.connect({ port: show.port, host: '127.0.0.1', localAddress: '127.0.0.2' }, () => s.write('GET / HT'));
    s.on('error', () => {});
    held.push(s);
  }
  const silent = [];
  for (let a = 1; a <= 8; a++)
    for (let i = 0; i < 4; i++) {
      const w = viewer(show, { path: '/live/remote', from: `127.0.9.${a}` });
      w.opened.catch(() => {});
      silent.push(w);
    }
  const flood = viewer(show, { from: '127.0.0.3' });
  await flood.opened;
  let sent = 0;
  const big = Buffer.alloc(1024, 0x78);
  const pump = setInterval(() => {
    for (let i = 0; i < 200 && flood.readyState === 1 && sent < 100000; i++, sent++) flood.send(big);
  }, 5);
  try {
    const page = await audience(show);
    await expectscreen(page, reference([]), 'the first screen while under attack');
    const b = await launch(scratch);
    const remote = await b.newPage();
    await remote.goto(`${show.base}/remote#${TOKEN}`);
    await until(async () => (await statustext(remote)) === '', 10000, 'the remote in');
    await remote.click('#next');
    await expectscreen(page, reference(['F6']), 'the remote moved the show');
    await until(() => flood.closed !== null || flood.readyState > 1, 20000, 'the flood closed');
    assert.ok(sent < 100000, `the flood was taken whole (${sent} messages)`);
  } finally {
    clearInterval(pump);
    for (const s of held) s.destroy();
    for (const w of [...silent, flood]) w.terminate();
  }
});
