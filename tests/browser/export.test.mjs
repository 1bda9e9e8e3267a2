// drift export's web page in Debian's Chromium, driven through its
// DevTools protocol: the keys and clicks that move between screens, what a
// moved-to screen shows, and blinking only where bit 7 means blink.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { skip, scratchdir, launch } from './chromium.mjs';

const { DRIFT, SAMPLES } = process.env;
if (!DRIFT || !fs.existsSync(DRIFT)) skip('no drift program (DRIFT)');

const scratch = scratchdir('driftexport-');

function exported(name, ...args) {
  const out = path.join(scratch, name);
  execFileSync(DRIFT, ['export', ...args, '-o', out]);
  return out;
}

async function open(file, width = 720, height = 400) {
  const browser = await launch(scratch);
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // nothing may be fetched: every request but the file itself and the
  // font inside it is counted
  const fetched = [];
  page.on('request', (r) => {
    if (r.url() !== 'file://' + file && !r.url().startsWith('data:')) fetched.push(r.url());
  });
  await page.goto('file://' + file);
  await page.evaluate(() => document.fonts.ready);
  page.errors = errors;
  page.fetched = fetched;
  return page;
}

// The number of the screen shown (from 1), checking that it is the only one.
async function shown(page) {
  return page.evaluate(() => {
    const on = [...document.querySelectorAll('.s')].filter((s) => getComputedStyle(s).display !== 'none');
    if (on.length !== 1) return `${on.length} screens shown`;
    const box = on[0].getBoundingClientRect();
    if (box.left !== 0 || box.top !== 0) return `screen at ${box.left},${box.top}`;
    return Number(on[0].id.replace('screen', ''));
  });
}

test('export-keys', async () => {
  const file = exported('all.html', path.join(SAMPLES, '*'), '--all-pages');
  const page = await open(file);
  const count = await page.evaluate(() => document.querySelectorAll('.s').length);
  assert.ok(count > 3, `${count} screens`);
  assert.equal(await shown(page), 1);
  const steps = [
    ['PageDown', 2], ['ArrowRight', 3], ['ArrowDown', 4], ['Space', 5], ['PageUp', 4], ['ArrowLeft', 3],
    ['ArrowUp', 2], ['Backspace', 1], ['PageUp', 1], ['End', count], ['PageDown', count], ['Home', 1],
  ];
  for (const [key, want] of steps) {
    await page.keyboard.press(key);
    assert.equal(await shown(page), want, `after ${key}`);
  }
  await page.mouse.click(300, 200);
  assert.equal(await shown(page), 2, 'after a click');
  await page.keyboard.down('Shift');
  await page.mouse.click(300, 200);
  await page.keyboard.up('Shift');
  assert.equal(await shown(page), 1, 'after a shift-click');
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.fetched, []);
});

// After PgDn the page shows what a page of that screen alone shows, pixel
// for pixel.
test('export-next-screen', async () => {
  const all = await open(exported('two.html', path.join(SAMPLES, '1WELCOME'), path.join(SAMPLES, '2KEYS')));
  await all.keyboard.press('PageDown');
  assert.equal(await shown(all), 2);
  const moved = await all.screenshot({ type: 'png' });
  const alone = await open(exported('keys.html', path.join(SAMPLES, '2KEYS')));
  const direct = await alone.screenshot({ type: 'png' });
  assert.ok(Buffer.compare(moved, direct) === 0, 'the second screen differs from the same screen shown first');
  const first = await (await open(exported('welcome.html', path.join(SAMPLES, '1WELCOME')))).screenshot({ type: 'png' });
  assert.ok(Buffer.compare(moved, first) !== 0, 'PgDn left the first screen shown');
});

// A pair with one blinking cell, twice: blinkflag 0 (blink) and 1 (iCE).
test('export-blink', async () => {
  const image = Buffer.alloc(4007);
  for (let i = 0; i < 2000; i++) {
    image[7 + 2 * i] = 0x20;
    image[8 + 2 * i] = 0x07;
  }
  image[7] = 0x41;
  image[8] = 0x9e;
  for (const [name, flag] of [['BLINK', 0], ['ICE', 1]]) {
    fs.writeFileSync(path.join(scratch, `${name}.DEB`), image);
    fs.writeFileSync(path.join(scratch, `${name}.DET`), `1,10,20,1,31,${flag},0\r\nhi\r\n`);
  }
  const page = await open(exported('blink.html', path.join(scratch, 'BLINK'), path.join(scratch, 'ICE')));
  const look = () => page.evaluate(() => {
    const span = document.querySelector('.s.on span');
    const s = getComputedStyle(span);
    return { text: span.textContent, animation: s.animationName, background: s.backgroundColor };
  });
  assert.deepEqual(await look(), { text: 'A', animation: 'blink', background: 'rgb(0, 0, 170)' });
  await page.keyboard.press('PageDown');
  assert.deepEqual(await look(), { text: 'A', animation: 'none', background: 'rgb(85, 85, 255)' });
});

// A 1440x900 window: the screen scaled by a whole number and centred, the
// title from the first pair or --title, and a hint of where the reader is
// that stays off the screen and out of print.
test('export-window', async () => {
  const file = exported('window.html', path.join(SAMPLES, '*'), '--all-pages');
  const page = await open(file, 1440, 900);
  const count = await page.evaluate(() => document.querySelectorAll('.s').length);
  const look = () => page.evaluate(() => {
    const box = document.querySelector('.s.on').getBoundingClientRect();
    const hint = document.getElementById('hint');
    const h = hint.getBoundingClientRect();
    return {
      screen: [box.left, box.top, box.width, box.height],
      hint: getComputedStyle(hint).display !== 'none' && getComputedStyle(hint).visibility === 'visible'
        ? hint.textContent : null,
      hintbelow: h.top >= box.bottom && h.bottom <= window.innerHeight,
    };
  });
  let seen = await look();
  assert.deepEqual(seen.screen, [0, 50, 1440, 800]);
  assert.match(seen.hint, new RegExp(`^Screen 1 of ${count} .*PgDn.*PgUp.*Home, End$`));
  assert.ok(seen.hintbelow, 'the hint covers the screen');
  await page.keyboard.press('PageDown');
  seen = await look();
  assert.match(seen.hint, new RegExp(`^Screen 2 of ${count} `));
  assert.equal(await page.title(), '1WELCOME');
  // a smaller window: 1x, centred; no room below for the hint, so none
  await page.setViewport({ width: 1000, height: 410 });
  await page.waitForFunction(() => document.querySelector('.s.on').getBoundingClientRect().width === 720);
  seen = await look();
  assert.deepEqual(seen.screen, [140, 5, 720, 400]);
  assert.equal(seen.hint, null);
  // printed: every screen as it is, from the page's corner, and no hint
  await page.emulateMediaType('print');
  const printed = await page.evaluate(() => ({
    hint: getComputedStyle(document.getElementById('hint')).display,
    first: [...document.querySelectorAll('.s')][0].getBoundingClientRect().toJSON(),
  }));
  assert.equal(printed.hint, 'none');
  assert.deepEqual([printed.first.left, printed.first.top, printed.first.width], [0, 0, 720]);
  assert.deepEqual(page.errors, []);

  const titled = await open(exported('titled.html', path.join(SAMPLES, '2KEYS'), '--title', 'Harbour Lights'));
  assert.equal(await titled.title(), 'Harbour Lights');
});
