// drift record's cast in asciinema's own web player (the npm package
// asciinema-player, pinned in the lock file), in Debian's Chromium: it
// plays to its end with no console error, and its last screen's text is
// the last pair's as drift export gives it. Its WebP in an <img>: each
// screen's hold starts when the show's does. The player's files and the
// recordings are served from a tiny server on 127.0.0.1.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { skip, scratchdir, launch } from './chromium.mjs';

const { DRIFT, SAMPLES } = process.env;
if (!DRIFT || !fs.existsSync(DRIFT)) skip('no drift program (DRIFT)');
const here = path.dirname(new URL(import.meta.url).pathname);
const bundle = path.join(here, 'node_modules', 'asciinema-player', 'dist', 'bundle');
if (!fs.existsSync(path.join(bundle, 'asciinema-player.min.js')))
  skip(`no asciinema-player in ${here}/node_modules (npm ci there)`);

const scratch = scratchdir('driftrecord-');

const page = `<!doctype html><html><head><meta charset="utf-8">
<link rel="icon" href="data:,"><link rel="stylesheet" href="/player.css"></head><body><div id="player"></div>
<script src="/player.js"></script>
<script>
window.ended = false;
const player = AsciinemaPlayer.create('/show.cast', document.getElementById('player'),
  { autoPlay: true, speed: 8, cols: 80, rows: 25 });
player.addEventListener('ended', () => { window.ended = true; });
</script></body></html>`;

// The few files the page asks for, and nothing else.
function serve(cast, more = {}) {
  const files = {
    '/': ['text/html', Buffer.from(page)],
    '/player.js': ['text/javascript', fs.readFileSync(path.join(bundle, 'asciinema-player.min.js'))],
    '/player.css': ['text/css', fs.readFileSync(path.join(bundle, 'asciinema-player.css'))],
    '/show.cast': ['application/x-asciicast', fs.readFileSync(cast)],
    ...more,
  };
  const server = http.createServer((req, res) => {
    const f = files[req.url];
    if (!f) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': f[0] });
    res.end(f[1]);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

test('record-cast', async () => {
  const cast = path.join(scratch, 'show.cast');
  execFileSync(DRIFT, ['record', path.join(SAMPLES, '*'), '-o', cast, '--seed', '4', '--hold', '1']);
  const txt = path.join(scratch, 'last.txt');
  execFileSync(DRIFT, ['export', path.join(SAMPLES, '4BRIGHT'), '--format', 'txt', '--plain', '-o', txt]);
  const want = fs.readFileSync(txt, 'utf8').split('\n').slice(0, 25).map((l) => l.trimEnd());

  const server = await serve(cast);
  after(() => server.close());
  const browser = await launch(scratch);
  const tab = await browser.newPage();
  const errors = [];
  tab.on('pageerror', (e) => errors.push(e.message));
  tab.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  // the show runs 15 s of its own time at eight times its speed
  await tab.waitForFunction(() => window.ended, { timeout: 30000, polling: 100 });
  // the player draws block elements (U+2580-259F) as shapes, not text; it
  // may draw the last frame a moment after it ends
  const expected = want.map((l) => l.replace(/[\u2580-\u259f]/g, ' ').trimEnd());
  await tab.evaluate(() => {
    window.screentext = () =>
      [...document.querySelectorAll('.ap-line')].map((l) => l.textContent.replace(/\u00a0/g, ' ').trimEnd());
  });
  await tab
    .waitForFunction((w) => JSON.stringify(window.screentext()) === JSON.stringify(w),
      { timeout: 10000, polling: 100 }, expected)
    .catch(() => {});
  const got = await tab.evaluate(() => window.screentext());
  assert.deepEqual(errors, []);
  assert.equal(got.length, 25);
  assert.deepEqual(got, expected);
});

// The WebP in an <img>, watched through Chromium's screencast (a frame
// each time the page is painted anew, with its time): a picture that then
// stays 0.6 s is a hold; the gaps between holds' starts are the cast's
// between its markers (where each screen is complete), within 5%. Frames
// of 10 ms or less, which Chromium plays as 100 ms, would stretch every
// transition.
test('record-webp', async () => {
  const cast = path.join(scratch, 'timed.cast');
  const webp = path.join(scratch, 'timed.webp');
  const words = [path.join(SAMPLES, '*'), '--seed', '5', '--hold', '1'];
  execFileSync(DRIFT, ['record', ...words, '-o', cast]);
  execFileSync(DRIFT, ['record', ...words, '-o', webp]);
  const lines = fs.readFileSync(cast, 'utf8').split('\n').filter((l) => l);
  const marks = lines.slice(1).map((l) => JSON.parse(l)).filter((e) => e[1] === 'm').map((e) => e[0] * 1000);
  assert.equal(marks.length, 4);

  const watch = `<!doctype html><html><body style="margin: 0"><img src="/timed.webp"></body></html>`;
  const server = await serve(cast, {
    '/watch': ['text/html', Buffer.from(watch)],
    '/timed.webp': ['image/webp', fs.readFileSync(webp)],
  });
  after(() => server.close());
  const browser = await launch(scratch);
  const tab = await browser.newPage();
  await tab.setViewport({ width: 720, height: 400 });
  const cdp = await tab.createCDPSession();
  const painted = [];
  cdp.on('Page.screencastFrame', (f) => {
    painted.push(f.metadata.timestamp * 1000);
    cdp.send('Page.screencastFrameAck', { sessionId: f.sessionId }).catch(() => {});
  });
  await cdp.send('Page.startScreencast', { format: 'jpeg', quality: 10, everyNthFrame: 1 });
  await tab.goto(`http://127.0.0.1:${server.address().port}/watch`);
  // the show's length and a second more: one whole pass of the loop
  const showms = JSON.parse(lines[0]).duration * 1000;
  await new Promise((r) => setTimeout(r, showms + 1000));
  await cdp.send('Page.stopScreencast');
  const holds = [];
  for (let i = 0; i + 1 < painted.length; i++) if (painted[i + 1] - painted[i] >= 600) holds.push(painted[i]);
  assert.ok(holds.length >= 4, `holds seen at ${holds} among ${painted.length} paints`);
  for (let i = 1; i < 4; i++) {
    const want = marks[i] - marks[i - 1], got = holds[i] - holds[i - 1];
    assert.ok(Math.abs(got - want) <= 0.05 * want,
      `hold ${i + 1} began ${got.toFixed(0)} ms after hold ${i}, in the show ${want.toFixed(0)} ms`);
  }
});
