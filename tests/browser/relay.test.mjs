// A show relayed through NATS, its audience page in Debian's Chromium: the
// test's own nats-server on a free loopback port, lumora --share --relay in
// a tmux pane, drift relay beside it. The relay's page shows what the
// viewer's own page shows, says "reconnecting" while NATS is gone and
// follows the show again when it is back.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { skip, scratchdir, launch } from './chromium.mjs';
import { sleep, freeport, until } from './loopback.mjs';

const { LUMORA, DRIFT, SAMPLES } = process.env;
if (spawnSync('tmux', ['-V']).status !== 0) skip('no tmux');
if (spawnSync('sh', ['-c', 'command -v nats-server']).status !== 0) skip('no nats-server');

const scratch = scratchdir('driftrelay-');

// A process of the test's, ended with the suite.
function child(cmd, args) {
  const p = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  p.out = '';
  p.stdout.on('data', (d) => { p.out += d; });
  p.stderr.on('data', (d) => { p.out += d; });
  after(() => { try { p.kill('SIGKILL'); } catch { /* gone */ } });
  return p;
}

async function answers(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => { s.destroy(); resolve(true); });
    s.on('error', () => resolve(false));
  });
}

async function natsserver(port) {
  const p = child('nats-server', ['-a', '127.0.0.1', '-p', String(port)]);
  await until(() => answers(port), 10000, 'nats-server');
  return p;
}

async function page(b, url) {
  const p = await b.newPage();
  p.errors = [];
  p.on('pageerror', (e) => p.errors.push(e.message));
  await p.goto(url);
  await p.evaluate(() => window.driftpager.ready);
  return p;
}

const screenhex = (p) => p.evaluate(() =>
  Array.from(window.driftpager.screen(), (b) => b.toString(16).padStart(2, '0')).join(''));
const statustext = (p) => p.evaluate(() => document.getElementById('status').textContent);

test('relay-page', async () => {
  const natsport = await freeport();
  const url = `nats://127.0.0.1:${natsport}/show`;
  let nats = await natsserver(natsport);
  const relayport = await freeport();
  const relay = child(DRIFT, ['relay', url, '--share', `127.0.0.1:${relayport}`]);
  await until(() => /reached/.test(relay.out), 20000, 'the relay to reach NATS');

  const share = await freeport();
  const dir = fs.mkdtempSync(path.join(scratch, 'show-'));
  const sock = path.join(dir, 'tmux.sock');
  fs.writeFileSync(path.join(dir, 'run.sh'),
    `cd '${SAMPLES}'\nexport TERM=xterm-256color\nunset TMUX COLORTERM NO_COLOR\n` +
    `exec '${LUMORA}' --share 127.0.0.1:${share} --relay '${url}' '*.DEB'\n`);
  const tmux = (...a) => execFileSync('tmux', ['-S', sock, '-f', '/dev/null', ...a]).toString();
  tmux('new-session', '-d', '-x', '80', '-y', '25', `sh '${dir}/run.sh'`);
  after(() => { try { tmux('kill-server'); } catch { /* gone */ } });
  await until(async () => {
    try { return (await fetch(`http://127.0.0.1:${share}/`)).ok; } catch { return false; }
  }, 20000, 'the viewer');

  const b = await launch(scratch);
  const own = await page(b, `http://127.0.0.1:${share}/`);
  const relayed = await page(b, `http://127.0.0.1:${relayport}/`);
  const same = async () => {
    const a = await screenhex(own);
    return a !== '' && a === (await screenhex(relayed));
  };
  // the opening transition over: the viewer's screen still for a second
  let last = '', since = Date.now();
  await until(async () => {
    const now = await screenhex(own);
    if (now !== last) { last = now; since = Date.now(); }
    return Date.now() - since > 1000;
  }, 20000, 'the first screen to stand still');
  await until(async () => (await statustext(relayed)) === '' &&
    (await relayed.evaluate(() => window.driftpager.state().name)) === '1WELCOME' && same(), 20000,
  'the relay\'s page on the first screen');

  // NATS gone: the relay's page keeps its screen and says so
  const before = await screenhex(relayed);
  nats.kill('SIGKILL');
  await until(async () => /reconnecting/.test(await statustext(relayed)), 15000, 'the page to say reconnecting');
  assert.equal(await screenhex(relayed), before);

  // back: the page follows the show again, F6 included
  nats = await natsserver(natsport);
  await until(async () => (await statustext(relayed)) === '', 15000, 'the page to stop saying reconnecting');
  tmux('send-keys', '-t', '0', 'F6');
  await until(async () => (await relayed.evaluate(() => window.driftpager.state().name)) === '2KEYS' && same(),
    20000, 'the relay\'s page after F6');
  assert.deepEqual(relayed.errors, []);
  nats.kill('SIGKILL');
  relay.kill('SIGTERM');
});
