// What both browser suites share: the skip when Chromium or the npm module
// is missing, one Debian Chromium per suite with a scratch folder of its
// own, and both cleared away when the suite ends.
import { after } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const here = path.dirname(new URL(import.meta.url).pathname);
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// ctest counts exit 77 as skipped
export function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(77);
}
if (!fs.existsSync(CHROMIUM)) skip(`no Chromium at ${CHROMIUM} (Debian's chromium package)`);
if (!fs.existsSync(path.join(here, 'node_modules', 'puppeteer-core')))
  skip(`no puppeteer-core in ${here}/node_modules (npm ci there)`);

const puppeteer = createRequire(path.join(here, 'package.json'))('puppeteer-core');

// The suite's scratch folder, made on first use and removed at its end.
export function scratchdir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

let browser;
export async function launch(scratch) {
  if (browser) return browser;
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync',
                `--user-data-dir=${fs.mkdtempSync(path.join(scratch, 'profile-'))}`];
  // Chromium will not start as root with its sandbox; users are not root
  if (process.geteuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: CHROMIUM, args, headless: true });
  return browser;
}
after(async () => {
  if (browser) await browser.close();
});
