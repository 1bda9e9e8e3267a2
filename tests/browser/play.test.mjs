// The page drift web writes, played in Debian's Chromium: what it shows is
// compared byte for byte with the headless console running the same
// program with the same keys (webref), its transitions timed against their
// waits, and its pixels read back from screenshots.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { skip, scratchdir, launch } from './chromium.mjs';

const { DRIFT, DRIFT_PLAYER, WEBREF, SAMPLES } = process.env;
if (!DRIFT_PLAYER || !fs.existsSync(path.join(DRIFT_PLAYER, 'player-lumora.js')))
  skip(`no web player in ${DRIFT_PLAYER} (emscripten builds it)`);

const scratch = scratchdir('driftweb-');
const PAIRS = path.join(SAMPLES, '*.DEB');
const KEYS = { F1: '3b00', F2: '3c00', F7: '4100', F10: '4400', F5: '3f00', F6: '4000', F8: '4200', PageDown: '5100', PageUp: '4900',
               End: '4f00', Home: '4700', Escape: '011b', ArrowRight: '4d00', ArrowLeft: '4b00', ArrowDown: '5000', ArrowUp: '4800', Space: '3920' };

// ---- the page and its reference ------------------------------------------

const pages = new Map();
function showpage(...opts) {
  const key = opts.join(' ');
  if (!pages.has(key)) {
    const out = path.join(scratch, `show${pages.size}.html`);
    execFileSync(DRIFT, ['web', PAIRS, '-o', out, ...opts]);
    pages.set(key, out);
  }
  return pages.get(key);
}

// The headless console's screens: one each time the program waits, a key
// given after each; the last has end set when the program ended.
function reference(program, keys, time) {
  const codes = keys.map((k) => {
    const c = KEYS[k] || k;
    if (!/^([0-9a-f]{4}|w[+-]\d+|m\d+\/\d+|c[012])$/.test(c)) throw new Error(`no code for the key ${k}`);
    return c;
  });
  const args = ['--keys', codes.join(',')];
  if (time) args.push('--time', String(time));
  const out = execFileSync(`${WEBREF}-${program}`, [...args, PAIRS], { maxBuffer: 1 << 26 }).toString();
  return out.trim().split('\n').map((l) => JSON.parse(l));
}

// ---- the browser -----------------------------------------------------------

// A page with the show; time fixes Date (and so the program's random
// effects), and every keydown's time is kept for the timing case.
async function open(file, { width = 800, height = 600, time = 0 } = {}) {
  const b = await launch(scratch);
  const page = await b.newPage();
  await page.setViewport({ width, height });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.evaluateOnNewDocument((t) => {
    if (t) {
      const p0 = performance.now();
      Date.now = () => t * 1000 + (performance.now() - p0);
    }
    window.keytimes = [];
    // when the canvas is drawn
    window.draws = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...a) {
      window.draws.push(performance.now());
      return put.apply(this, a);
    };
    window.addEventListener('keydown', () => window.keytimes.push(performance.now()), true);
  }, time);
  await page.goto('file://' + file);
  page.firstframe = await page.evaluate(() => window.driftpager.ready.then(() => performance.now()));
  return page;
}

const hexof = (bytes) => Buffer.from(bytes).toString('hex');

// Waits until the page's video memory is the expected screen; on a
// timeout, says how many cells differ and where the first ones are.
async function expectscreen(page, want, what, timeout = 10000) {
  const got = await page.evaluate(async (w, ms) => {
    const end = performance.now() + ms;
    const hex = () => Array.from(window.driftpager.screen(), (b) => b.toString(16).padStart(2, '0')).join('');
    while (performance.now() < end) {
      const h = hex();
      if (h === w) return h;
      await new Promise((r) => setTimeout(r, 5));
    }
    return hex();
  }, want, timeout);
  if (got === want) return;
  const diffs = [];
  for (let i = 0; i < 4000; i++) {
    if (got.substr(4 * i, 4) !== want.substr(4 * i, 4))
      diffs.push(`row ${Math.floor(i / 80) + 1} col ${(i % 80) + 1}: ${got.substr(4 * i, 4)} not ${want.substr(4 * i, 4)}`);
  }
  assert.fail(`${what}: ${diffs.length} cells differ from the headless console's\n  ${diffs.slice(0, 8).join('\n  ')}`);
}

async function playkeys(page, keys, refs) {
  await expectscreen(page, refs[0].screen, 'first screen');
  for (let i = 0; i < keys.length; i++) {
    await page.keyboard.press(keys[i]);
    await expectscreen(page, refs[i + 1].screen, `after ${keys.slice(0, i + 1).join(', ')}`);
  }
}

// ---- PNG screenshots, decoded ---------------------------------------------

function png(buf) {
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), kind = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'screenshot: 8 bits a channel');
      type = body[9];
    } else if (kind === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? out[y * stride + x - bpp] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, pixel: (x, y) => out.readUIntBE(y * stride + x * bpp, 3) };
}

const VGA = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
             0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

// Every pixel of every cell is the cell's foreground or background colour;
// cells are scale x scale blocks of 9x16 at (left, top).
function checkcells(shot, screen, { left, top, scale, blink = true }) {
  const bad = [];
  for (let k = 0; k < 2000 && bad.length < 8; k++) {
    const at = screen[2 * k + 1], fg = VGA[at & 15], bg = VGA[blink ? (at >> 4) & 7 : at >> 4];
    const x0 = left + (k % 80) * 9 * scale, y0 = top + Math.floor(k / 80) * 16 * scale;
    let sawbg = false;
    for (let y = 0; y < 16 * scale; y++)
      for (let x = 0; x < 9 * scale; x++) {
        const p = shot.pixel(x0 + x, y0 + y);
        if (p === bg) sawbg = true;
        else if (p !== fg)
          bad.push(`cell ${Math.floor(k / 80) + 1},${(k % 80) + 1} attribute ${at.toString(16)}: #${p.toString(16).padStart(6, '0')}`);
      }
    // a glyph never fills its ninth column unless it is line graphics
    const ch = screen[2 * k];
    if (!sawbg && fg !== bg && !(ch >= 0xc0 && ch <= 0xdf))
      bad.push(`cell ${Math.floor(k / 80) + 1},${(k % 80) + 1}: no background shown`);
  }
  assert.deepEqual(bad, [], 'cells in colours other than their own');
}

// ---- cases -----------------------------------------------------------------

test('first-screen', async () => {
  const refs = reference('lumora', []);
  const page = await open(showpage());
  await expectscreen(page, refs[0].screen, 'first screen');
  console.log(`first frame ${page.firstframe.toFixed(1)} ms after the page started loading`);
  assert.deepEqual(page.errors, []);
});

test('keys', async () => {
  const keys = ['F6', 'PageDown', 'End', 'PageUp', 'F1', 'Escape', 'F2', 'F7', 'F7', 'F10', 'F5', 'Escape'];
  const refs = reference('lumora', keys);
  assert.equal(refs.length, keys.length + 1);
  assert.ok('end' in refs.at(-1), 'the reference run ends with Esc');
  const page = await open(showpage());
  await playkeys(page, keys, refs);
  assert.deepEqual(page.errors, []);
});

test('same-names', async () => {
  // pairs of one name from two folders, one of them in lower case: each
  // plays as itself, in the program's order
  const a = path.join(scratch, 'a'), b = path.join(scratch, 'b');
  fs.mkdirSync(a);
  fs.mkdirSync(b);
  for (const [from, to] of [['1WELCOME', path.join(a, 'SAME')], ['2KEYS', path.join(b, 'same')]]) {
    fs.copyFileSync(path.join(SAMPLES, from + '.DEB'), to + (to.endsWith('same') ? '.deb' : '.DEB'));
    fs.copyFileSync(path.join(SAMPLES, from + '.DET'), to + (to.endsWith('same') ? '.det' : '.DET'));
  }
  const patterns = [path.join(a, '*'), path.join(b, '*')];
  const out = execFileSync(`${WEBREF}-lumora`, ['--keys', '4000,4000', ...patterns]).toString();
  const refs = out.trim().split('\n').map((l) => JSON.parse(l));
  assert.notEqual(refs[1].screen, refs[0].screen);
  const file = path.join(scratch, 'same.html');
  execFileSync(DRIFT, ['web', ...patterns, '-o', file]);
  const page = await open(file);
  await playkeys(page, ['F6', 'F6'], refs);
  assert.deepEqual(page.errors, []);
});

test('restart', async () => {
  const refs = reference('lumora', ['Escape']);
  const page = await open(showpage());
  await playkeys(page, ['Escape'], refs);
  // the final screen stays until a key
  await new Promise((r) => setTimeout(r, 300));
  await expectscreen(page, refs[1].screen, 'final screen a while later', 100);
  await page.keyboard.press('Space');
  await expectscreen(page, refs[0].screen, 'first screen of the second run');
  assert.deepEqual(page.errors, []);
});

test('vespin', async () => {
  const keys = ['ArrowRight', 'ArrowRight', 'F6', 'PageDown', 'Escape'];
  const refs = reference('vespin', keys);
  assert.equal(refs.at(-1).end, 1, 'vespin ends with exit code 1 after Esc');
  const page = await open(showpage('--vespin'));
  await playkeys(page, keys, refs);
  assert.deepEqual(page.errors, []);
});

test('transitions', async () => {
  // a fixed time seeds the same effects in the page and the reference
  const time = 1766400000;
  const count = 8;
  const keys = Array(count).fill('F6');
  const refs = reference('lumora', keys, time);
  const page = await open(showpage(), { time });
  await expectscreen(page, refs[0].screen, 'first screen');
  const rows = [], thin = [];
  let steps1ms = 0;
  for (let i = 1; i <= count; i++) {
    const done = page.evaluate((want) => new Promise((resolve) => {
      // watches video memory each time the player yields, until the next
      // pair's first page is there
      const ch = new MessageChannel(), start = performance.now(), seen = new Set();
      const hex = () => Array.from(window.driftpager.screen(), (b) => b.toString(16).padStart(2, '0')).join('');
      ch.port1.onmessage = () => {
        const t = performance.now(), h = hex();
        seen.add(h);
        if (h === want || t - start > 10000)
          return resolve({ key: window.keytimes.at(-1), end: t, ok: h === want, screens: seen.size,
                           draws: window.draws.filter((d) => d >= window.keytimes.at(-1)).length });
        ch.port2.postMessage(0);
      };
      ch.port2.postMessage(0);
    }), refs[i].screen);
    await page.keyboard.press('F6');
    const r = await done;
    assert.ok(r.ok, `transition ${i} did not end on the headless console's screen`);
    const waits = (refs[i].at - refs[i - 1].at) / 1000, wall = r.end - r.key;
    const steps = refs[i].frames - refs[i - 1].frames;
    if (steps >= waits) steps1ms = Math.max(steps1ms, steps);
    rows.push(`${String(steps).padStart(4)} frames ${waits.toFixed(0).padStart(5)} ms of waits` +
              `  ${wall.toFixed(1).padStart(7)} ms wall  ${((wall / waits - 1) * 100).toFixed(2).padStart(6)}%` +
              `  ${r.screens} seen  ${r.draws} drawn`);
    // the steps reach the canvas: every one of a slow effect, and at least
    // 20 frames a second of a fast one (the display's rate is the most)
    if (r.draws < Math.min(steps - 1, Math.floor(wall / 50))) thin.push(rows.at(-1));
  }
  // how close each effect keeps to its waits is a measurement, printed
  // for the record; what is asserted is what the reader sees
  console.log('transitions in the browser, from the key to the next page:\n  ' + rows.join('\n  '));
  assert.deepEqual(thin, [], 'transitions whose steps did not reach the canvas');
  assert.ok(steps1ms >= 500, 'the effect of 1 ms waits was among them');
  assert.deepEqual(page.errors, []);
});

test('wheel', async () => {
  const refs = reference('lumora', ['F6', 'w+1', 'w+1', 'w-1']);
  assert.notEqual(refs[2].screen, refs[1].screen, 'a notch scrolls the document');
  const page = await open(showpage());
  await expectscreen(page, refs[0].screen, 'first screen');
  await page.keyboard.press('F6');
  await expectscreen(page, refs[1].screen, 'second pair');
  await page.mouse.move(400, 300);
  for (const [i, dy] of [[2, 100], [3, 100], [4, -100]]) {
    await page.mouse.wheel({ deltaY: dy });
    await expectscreen(page, refs[i].screen, `after ${i - 1} wheel notches`);
  }
  assert.deepEqual(page.errors, []);
});

test('pointer', async () => {
  // lumora's mouse: two rows down scroll a line, left is F5, right F6,
  // middle PgDn; the cell's centre in an 800x600 window at 1x
  const at = (col, row) => [40 + (col - 0.5) * 9, 100 + (row - 0.5) * 16];
  const steps = [['F6'], ['m40/10'], ['m40/12'], ['m40/8'], ['c0'], ['c1'], ['c2']];
  const refs = reference('lumora', steps.map((s) => s[0]));
  assert.notEqual(refs[3].screen, refs[2].screen, 'the pointer two rows down scrolls');
  const page = await open(showpage());
  await expectscreen(page, refs[0].screen, 'first screen');
  for (let i = 0; i < steps.length; i++) {
    const s = steps[i][0];
    if (s === 'F6') await page.keyboard.press('F6');
    else if (s[0] === 'm') await page.mouse.move(...at(...s.slice(1).split('/').map(Number)));
    else await page.mouse.click(...at(40, 8), { button: ['left', 'right', 'middle'][Number(s[1])] });
    await expectscreen(page, refs[i + 1].screen, `after ${steps.slice(0, i + 1).join(', ')}`);
  }
  assert.deepEqual(page.errors, []);
});

test('touch', async () => {
  // a tap at the right edge is F6, at the left F5; an upward swipe of two
  // rows scrolls two lines on
  const refs = reference('lumora', ['F6', 'w+1', 'w+1', 'F5']);
  const page = await open(showpage());
  await page.setViewport({ width: 800, height: 600, hasTouch: true });
  await expectscreen(page, refs[0].screen, 'first screen');
  await page.touchscreen.tap(780, 300);
  await expectscreen(page, refs[1].screen, 'after a tap at the right edge');
  const row = 400 / 25;
  await page.touchscreen.touchStart(400, 400);
  for (let y = 400; y >= 400 - 2 * row - 2; y -= 4) await page.touchscreen.touchMove(400, y);
  await page.touchscreen.touchEnd();
  await expectscreen(page, refs[3].screen, 'after a swipe of two rows');
  await page.touchscreen.tap(20, 300);
  await expectscreen(page, refs[4].screen, 'after a tap at the left edge');
  assert.deepEqual(page.errors, []);

  // vespin reads no mouse: a swipe is the arrow keys
  const vrefs = reference('vespin', ['ArrowDown', 'ArrowDown', 'ArrowUp']);
  const vpage = await open(showpage('--vespin'));
  await vpage.setViewport({ width: 800, height: 600, hasTouch: true });
  await expectscreen(vpage, vrefs[0].screen, 'vespin first screen');
  await vpage.touchscreen.touchStart(400, 400);
  for (let y = 400; y >= 400 - 2 * row - 2; y -= 4) await vpage.touchscreen.touchMove(400, y);
  for (let y = 400 - 2 * row - 2; y <= 400 - row - 2; y += 4) await vpage.touchscreen.touchMove(400, y);
  await vpage.touchscreen.touchEnd();
  await expectscreen(vpage, vrefs[3].screen, 'vespin after a swipe two rows up and one back');
  assert.deepEqual(vpage.errors, []);
});

test('idle', async () => {
  // a viewer waiting for a key costs the page nothing: no wake-ups, no
  // drawing; with auto-scroll on it wakes with the clock's ticks
  const refs = reference('lumora', ['F6']);
  const page = await open(showpage());
  await page.keyboard.press('F6');
  await expectscreen(page, refs[1].screen, 'second pair');
  const count = async (ms) => page.evaluate(async (t) => {
    let waits = 0;
    const wait = window.driftweb.wait;
    window.driftweb.wait = function (...a) { waits++; return wait.apply(this, a); };
    const draws = window.draws.length;
    await new Promise((r) => setTimeout(r, t));
    window.driftweb.wait = wait;
    return { waits, draws: window.draws.length - draws };
  }, ms);
  await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(await count(1500), { waits: 0, draws: 0 }, 'work while idle');
  await page.keyboard.press('F9');
  const scrolling = await count(1500);
  assert.ok(scrolling.waits >= 5 && scrolling.draws > 0, `auto-scroll: ${JSON.stringify(scrolling)}`);
});

test('palette', async () => {
  // the fourth pair asks for bright backgrounds; F10 then makes bit 7 blink
  const keys = ['F6', 'F6', 'F6', 'F10'];
  const blink = [true, true, true, false, true];
  const refs = reference('lumora', keys);
  const page = await open(showpage(), { width: 720, height: 400 });
  for (let i = 0; i <= keys.length; i++) {
    if (i) await page.keyboard.press(keys[i - 1]);
    await expectscreen(page, refs[i].screen, `after ${keys.slice(0, i).join(', ') || 'loading'}`);
    await new Promise((r) => setTimeout(r, 100));
    const shot = png(await page.screenshot({ type: 'png' }));
    assert.equal(shot.width, 720);
    checkcells(shot, Buffer.from(refs[i].screen, 'hex'), { left: 0, top: 0, scale: 1, blink: blink[i] });
  }
});

test('scale', async () => {
  // integer scale when it fits, centred on black; else fitted; --aspect vga 4:3
  const cases = [
    { opts: [], width: 1600, height: 900, w: 1440, h: 800 },
    { opts: [], width: 2200, height: 1300, w: 2160, h: 1200 },
    { opts: [], width: 640, height: 480, w: 640, h: 640 * 400 / 720 },
    { opts: ['--aspect', 'vga'], width: 1600, height: 1200, w: 1440, h: 1080 },
  ];
  for (const c of cases) {
    const page = await open(showpage(...c.opts), { width: c.width, height: c.height });
    const r = await page.evaluate(() => {
      const b = document.getElementById('driftscreen').getBoundingClientRect();
      return { x: b.x, y: b.y, w: b.width, h: b.height };
    });
    const what = `${c.opts.join(' ') || 'square'} in ${c.width}x${c.height}`;
    assert.ok(Math.abs(r.w - c.w) < 0.5 && Math.abs(r.h - c.h) < 0.5, `${what}: ${r.w}x${r.h}, not ${c.w}x${c.h}`);
    assert.ok(Math.abs(r.x - (c.width - r.w) / 2) < 1 && Math.abs(r.y - (c.height - r.h) / 2) < 1, `${what}: not centred`);
    if (c.w === 1440 && c.h === 800) {
      // sharp: every screen pixel a 2x2 block of one palette colour, black around
      const refs = reference('lumora', []);
      await expectscreen(page, refs[0].screen, 'first screen');
      const shot = png(await page.screenshot({ type: 'png' }));
      checkcells(shot, Buffer.from(refs[0].screen, 'hex'), { left: r.x, top: r.y, scale: 2 });
      assert.equal(shot.pixel(10, 10), 0, 'black around the screen');
    }
    await page.close();
  }
});

test('print', async () => {
  // F8 prints the document: the page offers exactly the printer's bytes
  const prn = path.join(scratch, 'prn.txt');
  execFileSync(`${WEBREF}-lumora`, ['--keys', '4200', PAIRS], { env: { ...process.env, PRN: prn } });
  const want = fs.readFileSync(prn);
  assert.ok(want.length > 0);
  const page = await open(showpage());
  await page.keyboard.press('F8');
  const got = await page.evaluate(async () => {
    const a = document.getElementById('driftprint');
    for (let i = 0; i < 200 && a.hidden; i++) await new Promise((r) => setTimeout(r, 25));
    if (a.hidden) return null;
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    return { name: a.download, text: a.textContent, bytes: Array.from(bytes) };
  });
  assert.ok(got, 'no print offered');
  assert.equal(got.name, 'print.txt');
  assert.deepEqual(Buffer.from(got.bytes), want);
});
